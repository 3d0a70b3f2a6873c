// The zoom and fit-page dialogs played by scripts over a forms table of
// the test's own: the ratios of the selected and the output paper, the
// duplex question of an output paper, the modes and the ratio list; the
// output list's index to paper id; a user form's output paper written into
// the caller's table only on OK or Yes.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "settings/qvcommon.h"

namespace {

using namespace krtui;
using namespace dlgcase;

// These ids repeat the private ones in zoomdlg.cpp, so a renumbered control has to change in both
// places.
enum : int {
  kFitOut = 11701, kFitMode = 11200, kCustomMode = 11201, kSelectedName = 11204, kZoomOut = 11206,
  kTopLeft = 11207, kCentre = 11208, kRatioList = 11210,
};
constexpr WORD kA4 = 9, kA5 = 11, kLT = 1, kA3 = 8, kB = 3, kC5 = 28, kC6 = 31;
constexpr int kStdPapers = 17;  // the shipped models' standard papers

// A form starts as its own output paper, which is how an untouched table entry is recognised
// afterwards. The zeroed entry and the size less one keep a long name terminated.
QVFORMENTRY Form(WORD id, WORD stdPaper, DWORD w, DWORD l, const char* name) {
  QVFORMENTRY f{};
  f.wFormID = id;
  f.wStdPaper = stdPaper;
  f.dwOutPaper = id;
  f.dwWidth = w;
  f.dwLength = l;
  f.dwRight = w;
  f.dwBottom = l;
  std::strncpy(f.szName, name, sizeof f.szName - 1);
  return f;
}

// One scripted run: the dialog to open, the record it starts from, the steps played, and the
// result, record and messages that must come out.
struct Case {
  const char* name;
  UINT dialog;
  DevPatch before;
  std::vector<KrtStep> steps;
  INT_PTR result;
  DevPatch expect;
  std::vector<UINT> messages = {};
  // The default is the third form's own id, so a case that leaves this out also asserts that the
  // caller's table was not written.
  DWORD formOut = 259;  // the output paper of the third form afterwards (low 16 bits)
  int model = 2;
};

class ZoomDialog : public DialogHost {
 protected:
  // The ids must run on without gaps, because the dialogs find a form by its id less the first
  // form id: 259 is entry 2.
  void ResetForms() {
    forms_[0] = Form(257, kA4, 2100, 2970, "A4 form");
    forms_[1] = Form(258, 256, 1200, 1800, "Card");
    forms_[2] = Form(259, kC6, 1140, 1620, "C6 form");
  }
  void Play(const Case& c) {
    // Cases ending in OK may write an output paper into the table, so it is rebuilt to keep one
    // case from leaking into the next.
    ResetForms();
    PlayCase(c, {}, [&](const QVMODELINFO* m, QVDEVMODE351* dm, const std::vector<KrtStep>& steps) {
      KrtUiReset();
      KrtSetScript(steps);
      // The dialog gets the fixture's own table, not a copy, so what it writes on OK can be
      // checked below. The byte size tells it that there are three forms.
      QVDLGPARAM param{dm, m, u"KRT", 0, printer_, forms_, sizeof forms_, 0, 0};
      return QVDialogBoxParam(QVModule(), c.dialog, nullptr, c.dialog == QV_DLG_ZOOM ? FnZoomDialog : FnFitPageDialog,
                              reinterpret_cast<LPARAM>(&param));
    });
    // Only the low word is compared, since the dialog replaces that half and keeps the high one.
    EXPECT_EQ(forms_[2].dwOutPaper & 0xFFFF, c.formOut) << c.name;
    // No case selects the first form as its paper, so a change here would mean that the wrong
    // entry was written.
    EXPECT_EQ(forms_[0].dwOutPaper, 257u);
  }
  QVFORMENTRY forms_[3];
};

// The selected paper and the zoom output paper.
auto Papers(WORD selected, SHORT w, SHORT l, WORD output) {
  // Captured by value, because the patch runs after the arguments of this call are gone.
  return [=](QVDEVMODE351* d) {
    d->dm.dmPaperSize = static_cast<SHORT>(selected);
    d->dm.dmPaperWidth = w;
    d->dm.dmPaperLength = l;
    d->dwZoomPaper = output;
  };
}
auto Ratios(WORD x, WORD y) {
  return [=](QVDEVMODE351* d) {
    d->wZoomX = x;
    d->wZoomY = y;
  };
}
template <typename... F>
DevPatch All(F... fs) {
  // The patches run from left to right, so a later one wins where two set the same field.
  return [=](QVDEVMODE351* d) { (fs(d), ...); };
}
// The per-paper output of a model paper.
auto OutOf(int position, DWORD id) { return [=](QVDEVMODE351* d) { d->dwOutPaper[position] = id; }; }
// Indexes into dwOutPaper, past the 17 standard papers: 18 for A3 and 21 for B. They must agree
// with the index the dialog looks up for the selected paper.
constexpr int kPosA3 = kStdPapers + 1, kPosB = kStdPapers + 4;
// The text comes from the module's own string table, so the cases compare with what the lists show
// and hold no paper names of their own.
std::u16string Name(WORD id) {
  WCHAR text[QV_PAPER_NAME_CHARS + 1] = {};
  QVLoadStringW(QVModule(), 10400u + id, text, QV_PAPER_NAME_CHARS + 1);
  return text;
}

TEST_F(ZoomDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  const auto duplexOn = [](QVDEVMODE351* d) { d->dwDuplex = 1; };
  const auto fitMode = [](QVDEVMODE351* d) {
    d->dwZoomMode = 1;
    d->dwFitPlace = 1;
  };
  // Ratios are whole percents rounded down, and the width ratio is lowered to the length ratio. B
  // onto LT gives 77 by width and 64 by length, so 64 is stored twice. Picking a paper edits the
  // record at once, so the cancelled cases still expect the new dwZoomPaper; only the ratios of
  // the fit-page dialog and the forms table wait for OK. The zoom dialog reads its ratio back from
  // the list, which starts at 50, so A3 onto the small C6 form ends at 50.
  const std::vector<Case> cases = {
      {"fit page: A3 onto A4 stores 70 and 70", QV_DLG_FITPAGE, Papers(kA3, 2970, 4200, kA4),
       {Expect([](HWND d) { return ItemText(d, kFitOut, Selected(d, kFitOut)) == Name(kA4); }, "A4 selected"),
        Click(IDOK)},
       IDOK, Ratios(70, 70)},
      {"fit page: B onto LT stores 64 and 64 (77 lowered)", QV_DLG_FITPAGE, Papers(kB, 2794, 4318, kA4),
       {Pick(kFitOut, Name(kLT)), Click(IDOK)}, IDOK,
       All(Ratios(64, 64), [](QVDEVMODE351* d) { d->dwZoomPaper = kLT; }, OutOf(kPosB, kLT))},
      {"fit page: No changes nothing", QV_DLG_FITPAGE, Papers(kA3, 2970, 4200, kA4),
       {Pick(kFitOut, Name(kA5)), Click(IDCANCEL)}, IDCANCEL,
       All([](QVDEVMODE351* d) { d->dwZoomPaper = kA5; }, OutOf(kPosA3, kA5))},
      {"duplex on: C5 as output asks, No restores the former paper", QV_DLG_FITPAGE,
       All(Papers(kA3, 2970, 4200, kA4), duplexOn),
       {Pick(kFitOut, Name(kC5)), Answer(IDNO),
        Expect([](HWND d) { return ItemText(d, kFitOut, Selected(d, kFitOut)) == Name(kA4); }, "A4 again"),
        Click(IDOK)},
       IDOK, Ratios(70, 70), {QV_MSG_NO_DUPLEX_SELECTED}},
      {"duplex on: C5, Yes turns duplex off", QV_DLG_ZOOM, All(Papers(kA3, 2970, 4200, kA4), duplexOn, fitMode),
       {Pick(kZoomOut, Name(kC5)), Answer(IDYES), Click(IDOK)}, IDOK,
       All([](QVDEVMODE351* d) {
         // Yes clears duplex and then takes the paper, where No would have put the former list
         // entry back.
         d->dwDuplex = 0;
         d->dwZoomPaper = kC5;
       }, OutOf(kPosA3, kC5), Ratios(54, 54)),
       {QV_MSG_NO_DUPLEX_SELECTED}},
      {"a duplexable user form is asked nothing", QV_DLG_ZOOM, All(Papers(kA3, 2970, 4200, kA4), duplexOn, fitMode),
       {Pick(kZoomOut, u"C6 form"), Click(IDOK)}, IDOK,
       All([](QVDEVMODE351* d) { d->dwZoomPaper = 259; }, OutOf(kPosA3, 259), Ratios(50, 50))},
      {"zoom, fit mode: the placement radios, not the ratio list; the ratios of A4 onto A5", QV_DLG_ZOOM,
       All(Papers(kA4, 2100, 2970, kA5), fitMode, Ratios(100, 100)),
       {Expect([](HWND d) {
          // The record came in with 100, but opening in fit mode works the ratios out again: A4
          // onto A5 is 1480 / 2100, so the list shows 70 although it is disabled.
          return Text(d, kSelectedName) == Name(kA4) && On(d, kFitMode) && On(d, kTopLeft) && Enabled(d, kCentre) &&
                 !Enabled(d, kRatioList) && ItemText(d, kRatioList, Selected(d, kRatioList)) == u"70";
        }, "fit mode"),
        Click(kCentre), Click(IDOK)},
       IDOK, All(Ratios(70, 70), [](QVDEVMODE351* d) { d->dwFitPlace = 2; })},
      {"zoom, custom: the ratio list of 50 to 200, the ratio chosen in both words", QV_DLG_ZOOM,
       All(Papers(kA4, 2100, 2970, kA4), fitMode),
       {Click(kCustomMode),
        Expect([](HWND d) {
          // Both ends count, so 50 to 200 makes 151 entries.
          const auto items = Items(d, kRatioList);
          return items.size() == 151 && items.front() == u"50" && items.back() == u"200" && Enabled(d, kRatioList) &&
                 !Enabled(d, kTopLeft);
        }, "custom mode"),
        Pick(kRatioList, u"150"), Click(IDOK)},
       IDOK, All(Ratios(150, 150), [](QVDEVMODE351* d) { d->dwZoomMode = 2; })},
      {"a user form's output paper: the caller's table changes on OK", QV_DLG_ZOOM,
       All(Papers(259, 1140, 1620, 259), fitMode),
       {Expect([](HWND d) { return Text(d, kSelectedName) == u"C6 form"; }, "the form's name"), Pick(kZoomOut, Name(kA5)),
        Click(IDOK)},
       IDOK, All([](QVDEVMODE351* d) { d->dwZoomPaper = kA5; }, Ratios(129, 129)), {}, kA5},
      {"a user form's output paper: Cancel leaves the caller's table as it was", QV_DLG_ZOOM,
       All(Papers(259, 1140, 1620, 259), fitMode), {Pick(kZoomOut, Name(kA5)), Click(IDCANCEL)}, IDCANCEL,
       All([](QVDEVMODE351* d) { d->dwZoomPaper = kA5; }, Ratios(100, 100))},
      {"fit page onto a form: Yes writes the caller's table", QV_DLG_FITPAGE, Papers(259, 1140, 1620, 259),
       {Pick(kFitOut, Name(kA4)), Click(IDOK)}, IDOK,
       All([](QVDEVMODE351* d) { d->dwZoomPaper = kA4; }, Ratios(183, 183)), {}, kA4},
  };
  for (const Case& c : cases) Play(c);
}

// The output list holds the standard papers first, then the caller's forms, then one entry for the
// user size. With 17 papers and three forms, index 17 is form 257, index 20 is the user size 256
// and index 21 is past the end.
TEST(OutputPaperIndex, StandardPapersFormsAndTheUserSizeLast) {
  ModelBlock model(1, {});
  const DWORD threeForms = 3 * sizeof(QVFORMENTRY);
  const struct {
    // The number of forms moves the user size: with a table of no bytes it sits at index 17, and
    // 18 is already out of range.
    INT index;
    DWORD cb;
    INT id;
  } rows[] = {
      {0, threeForms, kA4}, {16, threeForms, 518}, {17, threeForms, 257}, {19, threeForms, 259},
      {20, threeForms, 256}, {21, threeForms, -1}, {-1, threeForms, -1}, {17, 0, 256}, {18, 0, -1},
  };
  for (const auto& r : rows) EXPECT_EQ(QVConvIndexToOPID(model.model, r.index, r.cb), r.id) << r.index;
}

}  // namespace
