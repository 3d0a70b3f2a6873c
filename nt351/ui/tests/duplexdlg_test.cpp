// The duplex dialog and the user-defined paper size dialog played by
// scripts: which papers take duplex, the binding icons and margins, the
// start page and Default; the size ranges of each model in both units, the
// conversion to dots and the limits, the unit radios that only the program
// sets.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/codepage.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;
using namespace dlgcase;

enum : int {
  kFrontIcon = 11501, kFrontList = 11503, kBackIcon = 11505, kBackList = 11507, kStartFront = 11510,
  kStartBack = 11511, kDefault = 10000,
  kUnitMm = 10700, kUnitInch = 10701, kWidthRange = 10702, kLengthRange = 10703, kWidth = 10704, kLength = 10705,
};
// The number as MessagesShown reports it: an id of the Spanish set, whichever language the box was
// in.
constexpr UINT kMsgSizeError = 10314;

TEST(DuplexPaper, EnvelopesPostcardAndUserSizeAreSimplexOnly) {
  // Two records of the same model that differ in one capability bit, so a row whose two results
  // differ shows the effect of that bit alone.
  ModelBlock plain(2, {});
  ModelBlock a3PlusSimplex(2, [](std::vector<BYTE>* m) {
    DWORD caps;
    std::memcpy(&caps, m->data() + offsetof(QVMODELINFO, dwCapFlags), 4);
    // The flag is added to the flags read from the record, which keeps the model's other
    // capabilities.
    PutAt<DWORD>(m, offsetof(QVMODELINFO, dwCapFlags), caps | QV_CAP_A3PLUS_SIMPLEX);
  });
  struct Row {
    // The expected answers for the plain and the flagged model. They differ for paper 517 alone.
    INT paper, plain, flagged;
  };
  const Row rows[] = {
      {27, 0, 0}, {28, 0, 0}, {20, 0, 0}, {37, 0, 0}, {513, 0, 0}, {256, 0, 0},  // DL, C5, C10, MON, postcard, user
      {31, 1, 1}, {34, 1, 1}, {9, 1, 1},  {257, 1, 1}, {512, 1, 1},              // C6, IB5, A4, user forms
      {517, 1, 0},                                                               // A3 Plus
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.paper);
    EXPECT_EQ(QVIsDuplexPaper(r.paper, plain.model), r.plain);
    EXPECT_EQ(QVIsDuplexPaper(r.paper, a3PlusSimplex.model), r.flagged);
  }
}

using Case = DialogCase;

class DuplexDialog : public DialogHost {
 protected:
  void Play(const Case& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_DUPLEX, FnDuplexDialog);
  }
};

HANDLE IconOf(HWND d, int id) { return reinterpret_cast<HANDLE>(SendDlgItemMessageW(d, id, STM_GETICON, 0, 0)); }
// Compares icon handles, which relies on LoadIconW giving the same handle for the same resource
// each time. The null check is needed because two failed loads would otherwise count as equal.
KrtStep Icons(WORD front, WORD back) {
  return Expect([front, back](HWND d) {
    return IconOf(d, kFrontIcon) == LoadIconW(QVModule(), MAKEINTRESOURCEW(front)) &&
           IconOf(d, kBackIcon) == LoadIconW(QVModule(), MAKEINTRESOURCEW(back)) && IconOf(d, kFrontIcon) != nullptr;
  }, "icons");
}
std::u16string SelectedText(HWND d, int id) { return ItemText(d, id, Selected(d, id)); }

TEST_F(DuplexDialog, ScriptedCasesGiveTheExactRecord) {
  // Returns a patch, so the orientation and edge are captured by value to outlive this call. Edge
  // 0 is left, 1 is top and 2 is both sides.
  auto at = [](SHORT orientation, DWORD edge) {
    return [orientation, edge](QVDEVMODE351* d) {
      d->dm.dmOrientation = orientation;
      d->dwBindEdge = edge;
    };
  };
  // The exact entries expected in both margin lists. The probes capture this vector by reference,
  // which holds because the cases are played before the test returns.
  std::vector<std::u16string> zeroTo99;
  for (int i = 0; i < 100; ++i) zeroTo99.push_back(KrtAnsiToWide(std::to_string(i)));
  const std::vector<Case> cases = {
      {"landscape, binding on top: icons 20110 and 20120", 2, at(DMORIENT_LANDSCAPE, 1),
       {Icons(20110, 20120), Click(IDOK)}, IDOK, {}},
      {"portrait, binding left and right", 2, at(DMORIENT_PORTRAIT, 2), {Icons(20108, 20118), Click(IDOK)}, IDOK, {}},
      {"portrait, binding left", 2, at(DMORIENT_PORTRAIT, 0), {Icons(20106, 20116), Click(IDOK)}, IDOK, {}},
      {"the margins 0 to 99 mm; the chosen ones and the back start are stored", 2, {},
       {Expect([&](HWND d) { return Items(d, kFrontList) == zeroTo99 && Items(d, kBackList) == zeroTo99; }, "0..99"),
        Expect([](HWND d) { return On(d, kStartFront) && !On(d, kStartBack); }, "front"), Pick(kFrontList, u"25"),
        Pick(kBackList, u"3"), Click(kStartBack), Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // Margins are stored in tenths of a millimetre, so the entry 25 becomes 250 and the entry
         // 3 becomes 30.
         d->dwBindMarginFront = 250;
         d->dwBindMarginBack = 30;
         d->dwDuplexStart = 1;
       }},
      {"a stored 55 matches no entry: the first is selected and the field stays", 2,
       [](QVDEVMODE351* d) {
         // 55 is 5.5 mm, which the whole-millimetre list lacks. The list shows its first entry,
         // but OK must not write that 0 back, so the expected record is unchanged. 990 matches the
         // entry 99.
         d->dwBindMarginFront = 55;
         d->dwBindMarginBack = 990;
         d->dwDuplexStart = 1;
       },
       {Expect([](HWND d) {
          return Selected(d, kFrontList) == 0 && SelectedText(d, kBackList) == u"99" && On(d, kStartBack);
        }, "first entry, 99, back"),
        Click(IDOK)},
       IDOK, {}},
      {"Default: both margins 0 and the front", 2,
       [](QVDEVMODE351* d) {
         // The record starts with nonzero margins and the back start, so Default has something to
         // change. The probe then checks the controls before OK stores them.
         d->dwBindMarginFront = 100;
         d->dwBindMarginBack = 200;
         d->dwDuplexStart = 1;
       },
       {Click(kDefault),
        Expect([](HWND d) {
          return SelectedText(d, kFrontList) == u"0" && SelectedText(d, kBackList) == u"0" && On(d, kStartFront) &&
                 !On(d, kStartBack);
        }, "defaults shown"),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         d->dwBindMarginFront = d->dwBindMarginBack = 0;
         d->dwDuplexStart = 0;
       }},
      {"a range in half millimetres reads with tenths", 2, {},
       {Expect([](HWND d) {
          return Items(d, kFrontList) == std::vector<std::u16string>{u"0.0", u"0.5", u"1.0", u"1.5"};
        }, "tenths"),
        Pick(kBackList, u"1.5"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dwBindMarginBack = 15; }, {},
       [](std::vector<BYTE>* m) {
         // A limit of 15 with a step of 5 gives 0, 5, 10 and 15 tenths, shown as 0.0, 0.5, 1.0 and
         // 1.5. The step is no whole millimetre, so the entries need a decimal.
         PutAt<SHORT>(m, offsetof(QVMODELINFO, sBindMarginMax), 15);
         PutAt<SHORT>(m, offsetof(QVMODELINFO, sBindMarginStep), 5);
       }},
  };
  for (const Case& c : cases) Play(c);
}

// The binding icons: the dark band lies along the binding edge of the
// front, and along the edge it shows on the back of the turned sheet.
TEST(BindingIcons, TheBandLiesOnTheBindingEdge) {
  struct Row {
    WORD id;
    int x, y;  // a pixel inside the band, one in from the sheet's edge
  };
  // Portrait sheet 7..24 x 2..29, landscape 2..29 x 7..24.
  const Row rows[] = {
      {20106, 8, 15}, {20107, 15, 3}, {20108, 23, 15},   // front portrait: left, top, right
      {20109, 3, 15}, {20110, 15, 8}, {20111, 28, 15},   // front landscape
      {20116, 23, 15}, {20117, 15, 3}, {20118, 8, 15},   // back portrait: turned over
      {20119, 28, 15}, {20120, 15, 8}, {20121, 3, 15},   // back landscape
  };
  QVModule();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    HRSRC res = FindResourceW(QVModule(), MAKEINTRESOURCEW(r.id), MAKEINTRESOURCEW(RT_ICON_ID));
    ASSERT_NE(res, nullptr);
    // The image is 4 bytes followed by 32 rows of 4 bytes, 132 in all. The pixel test below
    // depends on this layout.
    ASSERT_EQ(SizeofResource(QVModule(), res), 4u + 32 * 4);
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(QVModule(), res)));
    // One bit is one pixel, with the leftmost in the highest bit. For x 8 and y 15 the byte is 4 +
    // 60 + 1 = 65 and the mask is 0x80.
    auto ink = [p](int x, int y) { return (p[4 + y * 4 + x / 8] & (0x80 >> (x % 8))) != 0; };
    EXPECT_TRUE(ink(r.x, r.y));
    // The opposite edge (mirrored across the sheet's centre) has no band.
    const bool vertical = r.id % 10 != 7 && r.id % 10 != 0;
    EXPECT_FALSE(vertical ? ink(31 - r.x, r.y) : ink(r.x, 31 - r.y));
  }
}

// --- the user-defined paper size dialog ------------------------------------------------------

class FreeDialog : public DialogHost {
 protected:
  void Play(const Case& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_FREE, FnFreeDialog);
  }
};

// Unit 1 counts in tenths of a millimetre.
void Mm(QVDEVMODE351* d) { d->dwUserUnit = 1; }
// Unit 0 counts in hundredths of an inch.
void Inch(QVDEVMODE351* d) { d->dwUserUnit = 0; }
// The record a stored size leaves behind: width and length in dots, then the same size in the
// public fields, which stay in tenths of a millimetre whichever unit the dialog used.
auto Size(DWORD unit, DWORD w, DWORD l, SHORT pw, SHORT pl) {
  return [=](QVDEVMODE351* d) {
    d->dwUserUnit = unit;
    d->dwUserWidth = w;
    d->dwUserLength = l;
    d->dm.dmPaperWidth = pw;
    d->dm.dmPaperLength = pl;
  };
}
// Both radios are checked, the one that must be on and the one that must be off, because a change
// of unit has to move the mark as well as the ranges.
KrtStep Shows(const char16_t* wRange, const char16_t* lRange, bool mm) {
  return Expect([=](HWND d) {
    return Text(d, kWidthRange) == wRange && Text(d, kLengthRange) == lRange && On(d, kUnitMm) == mm &&
           On(d, kUnitInch) == !mm;
  }, "ranges and unit");
}
KrtStep Focused(int id) {
  return Expect([id](HWND d) { return GetFocus() == GetDlgItem(d, id); }, "focus");
}

// The limits themselves are accepted: 762 passes and 761 is refused. A refusal leaves the dialog
// open, so those scripts answer the message and then correct the size or cancel. PlayCase also
// fails a script with steps left over, which would show a dialog that closed too early.
TEST_F(FreeDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  // Sizes become dots at 600 per inch, rounded: 762 tenths of a millimetre are 762 * 600 / 254 =
  // 1800, and 900 are 2125.98, stored as 2126. An inch value is multiplied by 6, so 850 gives
  // 5100. Switching units rounds as well: 2000 becomes 787.4 and shows as 787, which OK stores as
  // 4722 dots and 1999 tenths, not the 2000 typed.
  const std::vector<Case> cases = {
      {"model 1 in 0.1 mm: the ranges; the smallest size typed as shown", 1, Mm,
       {Shows(u"( 762...2159)", u"(1270...3556)", true), Type(kWidth, u"762"), Type(kLength, u"1270"), Click(IDOK)},
       IDOK, Size(1, 1800, 3000, 762, 1270)},
      {"model 1 in 0.01 inch: the ranges", 1, Inch,
       {Shows(u"( 300... 850)", u"( 500...1400)", false), Type(kWidth, u"850"), Type(kLength, u"1400"), Click(IDOK)},
       IDOK, Size(0, 5100, 8400, 2159, 3556)},
      {"model 1: 761 is refused with the focus on the width; 762 is taken", 1, Mm,
       {Type(kWidth, u"761"), Type(kLength, u"2000"), Click(IDOK), Answer(IDOK), Focused(kWidth),
        Type(kWidth, u"762"), Click(IDOK)},
       IDOK, Size(1, 1800, 4724, 762, 2000), {kMsgSizeError}},
      {"a length beyond the limit puts the focus on the length", 1, Mm,
       {Type(kWidth, u"2000"), Type(kLength, u"3557"), Click(IDOK), Answer(IDOK), Focused(kLength), Click(IDCANCEL)},
       IDCANCEL, {}, {kMsgSizeError}},
      {"model 2: the ranges; 900 is 2126 dots", 2, Mm,
       {Shows(u"( 900...2159)", u"(1480...3556)", true), Type(kWidth, u"900"), Type(kLength, u"1480"), Click(IDOK)},
       IDOK, Size(1, 2126, 3496, 900, 1480)},
      {"model 2: 899 is refused", 2, Mm,
       {Type(kWidth, u"899"), Type(kLength, u"1480"), Click(IDOK), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, {},
       {kMsgSizeError}},
      {"0.1 mm to 0.01 inch: 2000 shows as 787 and OK keeps the inch unit", 1, Mm,
       {Type(kWidth, u"2000"), Type(kLength, u"2970"), Click(kUnitInch),
        Expect([](HWND d) { return Text(d, kWidth) == u"787" && Text(d, kLength) == u"1169"; }, "787 x 1169"),
        Shows(u"( 300... 850)", u"( 500...1400)", false), Click(IDOK)},
       IDOK, Size(0, 4722, 7014, 1999, 2969)},
      {"a unit switch with a size outside the limits keeps the unit and its radio", 1, Mm,
       {Type(kWidth, u"100"), Click(kUnitInch), Answer(IDOK), Shows(u"( 762...2159)", u"(1270...3556)", true),
        Focused(kWidth), Click(IDCANCEL)},
       IDCANCEL, {}, {kMsgSizeError}},
      {"a click on the unit shown changes nothing", 1, Mm,
       {Type(kWidth, u"100"), Click(kUnitMm), Shows(u"( 762...2159)", u"(1270...3556)", true), Click(IDCANCEL)},
       IDCANCEL, {}},
      {"letters read as 0 and are refused", 1, Mm,
       {Type(kWidth, u"abc"), Click(IDOK), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, {}, {kMsgSizeError}},
      {"Cancel stores nothing", 1, Mm, {Type(kWidth, u"1000"), Type(kLength, u"2000"), Click(IDCANCEL)}, IDCANCEL, {}},
      {"a stored size outside the ranges shows the nearest limit", 1, Size(1, 100, 99999, 0, 0),
       {Expect([](HWND d) { return Text(d, kWidth) == u"762" && Text(d, kLength) == u"3556"; }, "clamped"),
        Click(IDCANCEL)},
       IDCANCEL, {}},
  };
  for (const Case& c : cases) Play(c);
}

TEST_F(FreeDialog, EnglishUnitsAndHelp) {
  // Set before the dialog opens, since the texts read below must come from the English template.
  setenv("KRT_LANG", "en", 1);
  ModelBlock model(1, {});
  QVDEVMODE351 dm = Default(model.model);
  std::u16string inch;
  // Uses Run directly because this test reads a control's text and the help events, which the case
  // tables do not cover. Run clears earlier events first, so those read below belong to this
  // dialog.
  EXPECT_EQ(Run(QV_DLG_FREE, FnFreeDialog, model.model, &dm,
                {Probe([&](HWND d) { inch = Text(d, kUnitInch); }), Click(QV_ID_HELP), Click(IDCANCEL)}),
            IDCANCEL);
  // The ampersand marks the access key and is part of the text that GetDlgItemTextW returns.
  EXPECT_EQ(inch, u"0.01&inch");
  const auto help = KrtUiEventsOf(KrtEventKind::Help);
  // At least one event is asked for, as closing the dialog may add another after it; the first is
  // the one the Help button caused.
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, QV_HELP_USER_SIZE);
}

}  // namespace
