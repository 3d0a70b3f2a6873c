// User defined Paper Size: what the user sees and types ends in the working
// devmode's user size only through OK, within the model's limits.
#include <string>

#include "nt351/ui/common/dlghelp.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"

using namespace krtui;

namespace {

// At most 63 characters are returned, as the buffer holds 64 with the terminator.
std::u16string TextOf(HWND dlg, int id) {
  WCHAR buf[64] = {};
  GetDlgItemTextW(dlg, id, buf, 64);
  return std::u16string(buf);
}

// What the dialog shows at one moment.
struct Shown {
  // The texts are copies, so they can be compared after the dialog has been destroyed.
  std::u16string width, length, widthRange, lengthRange;
  bool mm = false, inch = false;
  int focus = 0;
};

// A test calls Open to build a record with a given size, Run to drive the dialog over it, and
// ExpectSize to compare what the dialog left in the record's devmode.
class FreeSize40 : public Setup40Host {
 protected:
  // The size goes straight into the devmode without a check against the model's limits, which lets
  // a test start from values the dialog would refuse. A previous record must be freed first, since
  // r_ is simply overwritten.
  void Open(const char* model, DWORD unit, WORD width, WORD length) {
    Make(model, model);
    r_ = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    ASSERT_NE(r_, nullptr);
    r_->pDevmode->customUnit = unit;
    r_->pDevmode->customWidth = width;
    r_->pDevmode->customLength = length;
  }
  // The record is released before the block and heap counts are compared with those taken in
  // SetUp; otherwise it would itself be counted as left over.
  void TearDown() override {
    if (r_ != nullptr) FreeUiData(r_);
    r_ = nullptr;
    ExpectNothingLeft();
    Setup40Host::TearDown();
  }
  // The step keeps the pointer and fills the target only while the script runs, so the Shown must
  // outlive Run and must not move.
  static KrtStep Look(Shown* s) {
    return Probe([s](HWND dlg) {
      s->width = TextOf(dlg, QV_ID_FREE_WIDTH);
      s->length = TextOf(dlg, QV_ID_FREE_LENGTH);
      s->widthRange = TextOf(dlg, QV_ID_FREE_WIDTH_RANGE);
      s->lengthRange = TextOf(dlg, QV_ID_FREE_LENGTH_RANGE);
      s->mm = IsDlgButtonChecked(dlg, QV_ID_FREE_MM) == BST_CHECKED;
      s->inch = IsDlgButtonChecked(dlg, QV_ID_FREE_INCH) == BST_CHECKED;
      s->focus = GetDlgCtrlID(GetFocus());
    });
  }
  // Runs the dialog over the steps; its result.
  INT_PTR Run(const std::vector<KrtStep>& steps) {
    // The reset clears the recorded events, so what a test reads after Run, including
    // MessagesShown, belongs to this run alone and must be read before the next one.
    KrtUiReset();
    KrtSetScript(steps);
    const INT_PTR result = QVFreeSizeDialog40(nullptr, r_);
    // A result alone would not show a script that went wrong: every step must have been used, the
    // dialog must have ended by a step and not by force, and no hook may remain.
    EXPECT_EQ(KrtScriptLeft(), 0u);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ForcedEnd).empty());
    EXPECT_EQ(KrtLiveHookCount(), 0);
    return result;
  }
  void ExpectSize(DWORD unit, WORD width, WORD length) {
    EXPECT_EQ(r_->pDevmode->customUnit, unit);
    // The unary plus turns the field into an int value, so the comparison works on a copy and not
    // on a reference to the field.
    EXPECT_EQ(+r_->pDevmode->customWidth, width);
    EXPECT_EQ(+r_->pDevmode->customLength, length);
  }
  PQVUIDATA r_ = nullptr;
};

TEST_F(FreeSize40, UnitSwitchConvertsTheValuesAndTheRangesInBothLanguages) {
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    Open(kModel4100, QV40_CUSTOM_MM, 2100, 2970);
    Shown mm, inch, back;
    // The second click on inch must do nothing. Converting 827 once more would give (82700 + 127)
    // / 254 = 326, and the values after the return to millimetres would be far off.
    EXPECT_EQ(Run({Look(&mm), Click(QV_ID_FREE_INCH), Look(&inch), Click(QV_ID_FREE_INCH), Click(QV_ID_FREE_MM),
                   Look(&back), Click(IDOK)}),
              1);
    const std::vector<KrtEvent> shown = KrtUiEventsOf(KrtEventKind::DialogShown);
    ASSERT_EQ(shown.size(), 1u);
    // The two languages use different dialog templates, yet the values and ranges expected below
    // are the same for both.
    EXPECT_EQ(shown[0].id, std::string(lang) == "en" ? 2105 : 1105);
    EXPECT_EQ(mm.width, u"2100");
    EXPECT_EQ(mm.length, u"2970");
    EXPECT_EQ(mm.widthRange, u"(  762 ...  2159)");
    EXPECT_EQ(mm.lengthRange, u"( 1270 ...  3556)");
    EXPECT_TRUE(mm.mm && !mm.inch);
    // (2100 x 100 + 127) / 254 and (2970 x 100 + 127) / 254; clicking the
    // radio of the unit in use changes nothing.
    EXPECT_EQ(inch.width, u"827");
    EXPECT_EQ(inch.length, u"1169");
    EXPECT_EQ(inch.widthRange, u"(  300 ...   850)");
    EXPECT_EQ(inch.lengthRange, u"(  500 ...  1400)");
    EXPECT_TRUE(inch.inch && !inch.mm);
    // Back: (827 x 254 + 50) / 100 and (1169 x 254 + 50) / 100.
    EXPECT_EQ(back.width, u"2101");
    EXPECT_EQ(back.length, u"2969");
    EXPECT_TRUE(MessagesShown().empty());
    // Going to inch and back is not lossless: both divisions cut off the remainder, so 2100 x 2970
    // is stored as 2101 x 2969.
    ExpectSize(QV40_CUSTOM_MM, 2101, 2969);
    FreeUiData(r_);
    r_ = nullptr;
  }
  setenv("KRT_LANG", "en", 1);
}

// The dialog returns 1 after Cancel as well as after OK, so only the stored size tells whether the
// input was taken. Each case starts at 2100 x 2970 in millimetres, which is also what a cancelled
// case expects.
TEST_F(FreeSize40, OkStoresOnlyValidSizesAndCancelKeepsThePreviousOne) {
  const std::u16string error =
      u"Paper Size Setting Error. Please make sure settings do not exceed the limitation of Paper Width and Length.";
  struct Case {
    const char* what;
    const char* model;
    std::vector<KrtStep> steps;  // the dialog's focus is looked at after each message
    // There is one entry for each message expected: the control that has the focus once that
    // message is answered. An empty list means that no message may appear.
    std::vector<int> focusAtFault;
    DWORD unit;
    WORD width, length;
  } cases[] = {
      {"typed in inch, OK", kModel4100,
       {Click(QV_ID_FREE_INCH), Type(QV_ID_FREE_WIDTH, u"500"), Type(QV_ID_FREE_LENGTH, u"1000"), Click(IDOK)},
       {}, QV40_CUSTOM_INCH, 500, 1000},
      {"the arrows step the values and stop at the limit", kModel4100,
       {Arrow(QV_ID_FREE_WIDTH_UD, true), Arrow(QV_ID_FREE_WIDTH_UD, true), Type(QV_ID_FREE_LENGTH, u"3556"),
        Arrow(QV_ID_FREE_LENGTH_UD, true), Arrow(QV_ID_FREE_LENGTH_UD, false), Click(IDOK)},
       {}, QV40_CUSTOM_MM, 2102, 3555},
      {"the limits at both ends are taken", kModel4100,
       {Type(QV_ID_FREE_WIDTH, u"762"), Type(QV_ID_FREE_LENGTH, u"3556"), Click(IDOK)},
       {}, QV40_CUSTOM_MM, 762, 3556},
      {"width below, then length above, then Cancel", kModel4100,
       {Type(QV_ID_FREE_WIDTH, u"761"), Click(IDOK), Answer(IDOK), Type(QV_ID_FREE_WIDTH, u"2000"),
        Type(QV_ID_FREE_LENGTH, u"3557"), Click(IDOK), Answer(IDOK), Click(IDCANCEL)},
       {QV_ID_FREE_WIDTH, QV_ID_FREE_LENGTH}, QV40_CUSTOM_MM, 2100, 2970},
      {"both wrong: the width is named first", kModel4100,
       {Type(QV_ID_FREE_WIDTH, u"0"), Type(QV_ID_FREE_LENGTH, u"1"), Click(IDOK), Answer(IDOK), Click(IDCANCEL)},
       {QV_ID_FREE_WIDTH}, QV40_CUSTOM_MM, 2100, 2970},
      // 66806 is 1270 modulo 65536: a whole-number comparison refuses it.
      {"five digits above 65535 are refused", kModel4100,
       {Type(QV_ID_FREE_LENGTH, u"66806"), Click(IDOK), Answer(IDOK), Click(IDCANCEL)},
       {QV_ID_FREE_LENGTH}, QV40_CUSTOM_MM, 2100, 2970},
      {"a sixth digit is not taken", kModel4100,
       {Type(QV_ID_FREE_WIDTH, u"021000"), Click(IDOK)},
       {}, QV40_CUSTOM_MM, 2100, 2970},
      {"an invalid width keeps the unit", kModel4100,
       {Type(QV_ID_FREE_WIDTH, u"9999"), Click(QV_ID_FREE_INCH), Answer(IDOK), Type(QV_ID_FREE_WIDTH, u"800"),
        Click(IDOK)},
       {QV_ID_FREE_WIDTH}, QV40_CUSTOM_MM, 800, 2970},
      {"the larger minimum of KRT-T2200", kModelT2200,
       {Type(QV_ID_FREE_WIDTH, u"899"), Click(IDOK), Answer(IDOK), Type(QV_ID_FREE_WIDTH, u"900"), Click(IDOK)},
       {QV_ID_FREE_WIDTH}, QV40_CUSTOM_MM, 900, 2970},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.model, QV40_CUSTOM_MM, 2100, 2970);
    // Each message's answer is followed by a look at the focus.
    std::vector<KrtStep> steps;
    // The vector gets its full size at once because the Look steps point to its elements; growing
    // it later would leave them dangling. Only the slots of Answer steps are filled.
    std::vector<Shown> looks(c.steps.size());
    for (size_t k = 0; k < c.steps.size(); ++k) {
      steps.push_back(c.steps[k]);
      if (c.steps[k].kind == KrtStepKind::Answer) steps.push_back(Look(&looks[k]));
    }
    Shown end;
    // The last step closes the dialog, so the final look has to go just before it.
    steps.insert(steps.end() - 1, Look(&end));
    EXPECT_EQ(Run(steps), 1);
    std::vector<int> focus;
    for (size_t k = 0; k < c.steps.size(); ++k)
      if (c.steps[k].kind == KrtStepKind::Answer) focus.push_back(looks[k].focus);
    EXPECT_EQ(focus, c.focusAtFault);
    // Every fault gives the same text, so the number of messages and their wording are checked
    // together.
    EXPECT_EQ(MessagesShown(), std::vector<std::u16string>(c.focusAtFault.size(), error));
    // This shows that a refused switch to inch leaves the millimetre radio checked.
    EXPECT_EQ(end.mm, c.unit == QV40_CUSTOM_MM);
    ExpectSize(c.unit, c.width, c.length);
    FreeUiData(r_);
    r_ = nullptr;
  }
}

TEST_F(FreeSize40, StoredValuesOutsideTheLimitsAreShownClampedAndHelpIsContext8000) {
  // In this unit KRT-4100 allows 300 to 850 for the width and 500 to 1400 for the length. So 100
  // is raised to 300 and 9000 lowered to 1400.
  Open(kModel4100, QV40_CUSTOM_INCH, 100, 9000);
  Shown s;
  EXPECT_EQ(Run({Look(&s), Click(QV_ID_HELP), Click(IDOK)}), 1);
  EXPECT_EQ(s.width, u"300");
  EXPECT_EQ(s.length, u"1400");
  EXPECT_TRUE(s.inch && !s.mm);
  const std::vector<KrtEvent> help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].flags, static_cast<UINT>(HELP_CONTEXT));
  // For a help event the recorded result holds the context number passed on.
  EXPECT_EQ(help[0].result, 8000);
  // OK takes what is shown.
  ExpectSize(QV40_CUSTOM_INCH, 300, 1400);
}

}  // namespace
