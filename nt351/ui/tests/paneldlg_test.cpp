// The panel dialog and the system form dialog played by scripts: the
// controls each model offers, the question a paper type asks with duplex
// on, the offset lists, Default; the forms list, the form written into the
// copy and its sizes shown. Then both from the dialogs that open them, on
// copies spoiled by a probe: only the fields they own come back, on OK.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;

// Ids for two dialogs: those from 11600 and kDefault are used with the panel dialog, those from
// 10200 with the system form dialog.
enum : int {
  kIgnore = 11600, kTop = 11603, kLeft = 11606, kPaperLabel = 11608, kPaperType = 11609, kDensityLabel = 11610,
  kDensity = 11611, kEdgefin = 11612, kToner = 11613, kDefault = 10000,
  kFormList = 10200, kStdPaper = 10201, kEnable = 10202, kWidth = 10203, kLength = 10204, kPrintWidth = 10205,
  kPrintLength = 10206,
};

// Wraps a condition as a script step. Condition and text are captured by value because the step
// runs later, once the dialog is open.
KrtStep Expect(std::function<bool(HWND)> cond, const char* what) {
  return Probe([cond, what](HWND dlg) { EXPECT_TRUE(cond(dlg)) << what; });
}
// A control that is missing from the dialog also counts as not shown, since GetDlgItem then gives
// a null window and IsWindowVisible returns false for it.
bool Shown(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) && IsWindowEnabled(GetDlgItem(d, id)); }
bool On(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
// Gives -1 when nothing is selected.
int Selected(HWND d, int id) { return static_cast<int>(SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0)); }
std::u16string SelectedText(HWND d, int id) { return ItemText(d, id, Selected(d, id)); }
// Reads at most 127 characters; a longer text is cut off.
std::u16string Text(HWND d, int id) {
  char16_t buf[128] = {};
  GetDlgItemTextW(d, id, buf, 128);
  return buf;
}

using PanelCase = DialogCase;

class PanelDialog : public DialogHost {
 protected:
  // Passes on the case's model patch, which the last cases use to change the offset range in the
  // model data before the dialog reads it.
  void Play(const PanelCase& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_PANEL, FnPanelDialog);
  }
};

// Each case patches a default record, plays its script and names the changes expected in the
// record. An empty expected patch means that opening the dialog and clicking OK must alter
// nothing. This matters for the stored offset of 5: the list shows -99 for it, but the record must
// keep 5 because nothing was picked.
TEST_F(PanelDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  // The question about paper types depends on dwDuplex being set; the same kind of pick with
  // duplex off raises no message.
  auto duplexOn = [](QVDEVMODE351* d) { d->dwDuplex = 1; };
  const std::vector<PanelCase> cases = {
      {"model 2 has no paper type; the other items are offered", 2, {},
       {Expect([](HWND d) { return !Shown(d, kPaperLabel) && !Shown(d, kPaperType); }, "paper type hidden"),
        Expect([](HWND d) { return Shown(d, kToner) && Shown(d, kIgnore) && Shown(d, kDensity) && Shown(d, kEdgefin); },
               "toner save, ignore size, density, Edgefin offered"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"model 1 lists its paper types in Spanish", 1, {},
       {Expect([](HWND d) {
          return Items(d, kPaperType) == std::vector<std::u16string>{u"Normal", u"Grueso", u"Transparencia"};
        }, "paper types"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"duplex on, Thick, No: Normal and duplex stay", 1, duplexOn,
       {Pick(kPaperType, u"Grueso"), Answer(IDNO), Expect([](HWND d) { return Selected(d, kPaperType) == 0; }, "Normal"),
        Click(IDOK)},
       IDOK, {}, {QV_MSG_NO_DUPLEX_SELECTED}},
      {"duplex on, Thick, Yes: Thick and duplex off", 1, duplexOn,
       {Pick(kPaperType, u"Grueso"), Answer(IDYES), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         // The stored value is a code and not the list position: Thick at position 1 stores 1, but
         // Transparency at position 2 stores 4.
         d->dwMedia = 1;
         d->dwDuplex = 0;
       },
       {QV_MSG_NO_DUPLEX_SELECTED}},
      {"duplex off: a paper type asks nothing", 1, {}, {Pick(kPaperType, u"Transparencia"), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) { d->dwMedia = 4; }, {}},
      {"an unlisted stored offset selects -99 and stays", 1, [](QVDEVMODE351* d) { d->lOffsetTop = 5; },
       {Expect([](HWND d) { return SelectedText(d, kTop) == u"-99" && SelectedText(d, kLeft) == u"0"; },
               "-99 on top, 0 on the left"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"offsets, density and the boxes as chosen; Cancel keeps the changes in the record", 1, {},
       {Pick(kTop, u"15"), Pick(kLeft, u"-2"), Pick(kDensity, u"5"), Click(kEdgefin), Click(kToner), Click(kIgnore),
        Click(IDCANCEL)},
       IDCANCEL,
       [](QVDEVMODE351* d) {
         // The list shows millimetres while the record holds tenths of a millimetre, so picking 15
         // stores 150 and picking -2 stores -20.
         d->lOffsetTop = 150;
         d->lOffsetLeft = -20;
         d->wDensity = 5;
         // Edgefin is on by default, so one click turns it off. The other two boxes start off, and
         // one click turns each on.
         d->dwJobRI = 0;
         d->dwJobSN = 1;
         d->dwJobSZ = 1;
       },
       {}},
      {"Default: Edgefin on, density 3, offsets 0", 1,
       [](QVDEVMODE351* d) {
         // Every field that Default resets starts at another value here, including the offset
         // -990, which is the lowest entry of the list (-99).
         d->dwJobRI = 0;
         d->dwJobSN = d->dwJobSZ = 1;
         d->wDensity = 1;
         d->lOffsetTop = 150;
         d->lOffsetLeft = -990;
         d->dwMedia = 4;
       },
       {Click(kDefault),
        Expect([](HWND d) {
          // The density list starts at 1, so position 2 is density 3, the value that the expected
          // record holds.
          return On(d, kEdgefin) && !On(d, kToner) && !On(d, kIgnore) && SelectedText(d, kTop) == u"0" &&
                 SelectedText(d, kLeft) == u"0" && Selected(d, kDensity) == 2 && Selected(d, kPaperType) == 0;
        }, "the defaults shown"),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         d->dwJobRI = 1;
         d->dwJobSN = d->dwJobSZ = 0;
         d->wDensity = 3;
         d->lOffsetTop = d->lOffsetLeft = 0;
         d->dwMedia = 0;
       },
       {}},
      {"a range not in whole millimetres reads with tenths", 1,
       [](QVDEVMODE351* d) { d->lOffsetTop = d->lOffsetLeft = 0; },
       {Expect([](HWND d) { return Items(d, kTop) == std::vector<std::u16string>{u"-1.5", u"0.0", u"1.5"}; },
               "tenths"),
        Pick(kLeft, u"-1.5"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->lOffsetLeft = -15; }, {},
       [](std::vector<BYTE>* m) {
         // The three limits are in tenths of a millimetre: from -15 to 15 in steps of 15 gives (15
         // + 15) / 15 + 1 = 3 entries. Because they are not whole millimetres, the entries carry a
         // decimal, and zero reads 0.0 instead of 0.
         PutAt<SHORT>(m, offsetof(QVMODELINFO, sOffsetMin), -15);
         PutAt<SHORT>(m, offsetof(QVMODELINFO, sOffsetMax), 15);
         // The step is also what moves the list forward. The next case sets it to 0 and expects
         // the lowest offset alone, so filling the list must come to an end even then.
         PutAt<SHORT>(m, offsetof(QVMODELINFO, sOffsetStep), 15);
       }},
      {"a step of 0 lists the lowest offset alone", 1, {},
       {Expect([](HWND d) { return Items(d, kTop) == std::vector<std::u16string>{u"-99"}; }, "one item"),
        Click(IDOK)},
       IDOK, {}, {}, [](std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sOffsetStep), 0); }},
  };
  for (const PanelCase& c : cases) Play(c);
}

TEST_F(PanelDialog, EnglishNamesAndHelp) {
  // The language is set before the dialog starts, because the paper types are named while the list
  // is being filled.
  setenv("KRT_LANG", "en", 1);
  ModelBlock model(1, {});
  QVDEVMODE351 dm = Default(model.model);
  // Filled by the probe and checked after Run, when the list control no longer exists.
  std::vector<std::u16string> types;
  EXPECT_EQ(Run(QV_DLG_PANEL, FnPanelDialog, model.model, &dm,
                {Probe([&](HWND d) { types = Items(d, kPaperType); }), Click(QV_ID_HELP), Click(IDCANCEL)}),
            IDCANCEL);
  EXPECT_EQ(types, (std::vector<std::u16string>{u"Normal", u"Thick", u"Transparency"}));
  const auto help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, QV_HELP_PANEL);
}

// The bytes in which two records differ, as offsets.
std::vector<size_t> Changed(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  std::vector<size_t> v;
  // Compares only as far as the shorter record; both callers' arrays come from DevBytes on the
  // same type, so no tail is lost.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) v.push_back(i);
  return v;
}

// The panel dialog from the option dialog: a probe spoils every byte of its
// copy; OK brings back the panel fields (760 to 787 and the density at 840),
// Cancel nothing.
TEST_F(PanelDialog, OptionDialogTakesBackOnlyThePanelFields) {
  constexpr BYTE kPattern = 0xA5;
  ModelBlock model(1, {});
  for (int ok : {1, 0}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model.model);
    // Both snapshots are taken inside the option dialog, right before the panel opens and right
    // after it closes. Changes that the option dialog itself makes on opening or closing are thus
    // kept out of the comparison.
    std::vector<BYTE> before, after;
    // The script goes down from the option dialog to the panel, spoils the panel's copy, closes it
    // with OK or Cancel and takes the second snapshot. The final Cancel only closes the option
    // dialog.
    Run(QV_DLG_OPTION, FnOptionDialog, model.model, &dm,
        {Probe([&](HWND d) { before = DevBytes(*RecordOf(d)->pdm); }), Click(10827),
         Probe([](HWND d) { std::memset(RecordOf(d)->pdm, kPattern, sizeof(QVDEVMODE351)); }),
         Click(ok ? IDOK : IDCANCEL), Probe([&](HWND d) { after = DevBytes(*RecordOf(d)->pdm); }), Click(IDCANCEL)});
    // Stays empty on Cancel. On OK it lists the 28 bytes from 760 and the two density bytes,
    // leaving out any that already held 0xA5, since copying the pattern over them changes nothing.
    std::vector<size_t> want;
    if (ok)
      for (size_t i = 0; i < before.size(); ++i)
        if (((i >= 760 && i < 788) || i == 840 || i == 841) && before[i] != kPattern) want.push_back(i);
    EXPECT_EQ(Changed(before, after), want);
  }
}

// --- the system form dialog ---------------------------------------------------------

QVFORMENTRY Form(WORD id, WORD stdPaper, DWORD w, DWORD l, DWORD margin, const char* name) {
  // Starts from zeros, so fields not set here are 0 and the name, copied at one less than its
  // size, keeps its terminator.
  QVFORMENTRY f{};
  f.wFormID = id;
  f.wStdPaper = stdPaper;
  f.dwOutPaper = id;
  f.dwWidth = w;
  f.dwLength = l;
  // One margin serves all four sides. Right and bottom are edge positions and not widths: 2100
  // wide with a margin of 100 gives left 100, right 2000 and a printable width of 1900.
  f.dwLeft = f.dwTop = margin;
  f.dwRight = w - margin;
  f.dwBottom = l - margin;
  std::strncpy(f.szName, name, sizeof f.szName - 1);
  return f;
}

// One form lies on a standard paper (9, A4) and has margins. The other carries 256, for which the
// dialog shows the user-defined text, and has none. FormPaper relies on the ids being 257 plus the
// position in this table.
const QVFORMENTRY kForms[] = {
    Form(257, 9, 2100, 2970, 100, "A4 margins"),
    Form(258, 256, 1200, 1800, 0, "Card"),
};

class SysFormDialog : public DialogHost {
 protected:
  INT_PTR RunForms(QVDEVMODE351* dm, const QVFORMENTRY* forms, DWORD count, DWORD fromDocument,
                   const std::vector<KrtStep>& steps) {
    // Clears the events of an earlier run, so that the checks afterwards see only this one.
    KrtUiReset();
    KrtSetScript(steps);
    // The caller's table, which the dialogs may write into.
    std::vector<QVFORMENTRY> table(forms, forms + (forms != nullptr ? count : 0));
    // The table's size is given in bytes, not entries: two forms make 2 * sizeof(QVFORMENTRY). The
    // record and the table are locals, which is enough because the dialog is modal and has
    // finished before this method returns.
    QVDLGPARAM param{dm, model_.model, u"KRT", 1, printer_, forms != nullptr ? table.data() : nullptr,
                     static_cast<DWORD>(count * sizeof(QVFORMENTRY)), fromDocument, 0};
    return QVDialogBoxParam(QVModule(), QV_DLG_SYSFORM, nullptr, FnSysFormDialog, reinterpret_cast<LPARAM>(&param));
  }
  ModelBlock model_{1, {}};
};

// Applies the paper fields that the dialog must write for a form: its id, its two dimensions and
// its name. A case's expected record is built with it, and so is the start of the case where a
// form is already chosen.
void FormPaper(QVDEVMODE351* d, int index) {
  const QVFORMENTRY& f = kForms[index];
  d->dm.dmPaperSize = static_cast<SHORT>(257 + index);
  d->dm.dmPaperWidth = static_cast<SHORT>(f.dwWidth);
  d->dm.dmPaperLength = static_cast<SHORT>(f.dwLength);
  // Clears the whole name first; otherwise the tail of "A4 margins" would remain after the shorter
  // "Card" and break the byte comparison.
  std::memset(d->dm.dmFormName, 0, sizeof d->dm.dmFormName);
  for (int i = 0; f.szName[i]; ++i) d->dm.dmFormName[i] = static_cast<WCHAR>(f.szName[i]);
}

// The dialog writes a form into the record when it is shown or picked, not on OK. The second case
// therefore ends in Cancel and still expects the form picked last; dropping the copy is left to
// the caller.
TEST_F(SysFormDialog, ScriptedCasesFromBothCallers) {
  struct Case {
    const char* name;
    DWORD fromDocument;
    DevPatch before;
    std::vector<KrtStep> steps;
    INT_PTR result;
    DevPatch expect;
  };
  const std::vector<Case> cases = {
      {"a paper that is no form selects the first form and writes it at once", 1, {},
       {Expect([](HWND d) { return Items(d, kFormList) == std::vector<std::u16string>{u"A4 margins", u"Card"}; },
               "forms in table order"),
        Expect([](HWND d) {
          // The sizes are shown in tenths of a millimetre. The printable ones are the distance
          // between the margins: 2100 - 2 * 100 = 1900 and 2970 - 2 * 100 = 2770.
          return Selected(d, kFormList) == 0 && Text(d, kStdPaper) == u"A4 210 x 297 mm" && Text(d, kWidth) == u"2100" &&
                 Text(d, kLength) == u"2970" && Text(d, kPrintWidth) == u"1900" && Text(d, kPrintLength) == u"2770";
        }, "A4 margins shown"),
        Expect([](HWND d) { return !IsWindowVisible(GetDlgItem(d, kEnable)); }, "no enable box from the document"),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { FormPaper(d, 0); }},
      {"the document's form is selected; another one chosen", 1, [](QVDEVMODE351* d) { FormPaper(d, 1); },
       {Expect([](HWND d) { return Selected(d, kFormList) == 1 && Text(d, kStdPaper) == u"Definido por el Usuario"; },
               "Card, no standard paper"),
        Pick(kFormList, 0), Expect([](HWND d) { return Text(d, kPrintLength) == u"2770"; }, "A4 margins shown"),
        Click(IDCANCEL)},
       IDCANCEL, [](QVDEVMODE351* d) { FormPaper(d, 0); }},
      {"from the printer dialog the enable box shows the field and switches it", 0,
       [](QVDEVMODE351* d) { d->dwUserForms = 1; },
       {Expect([](HWND d) { return Shown(d, kEnable) && On(d, kEnable); }, "enable box checked"), Click(kEnable),
        Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // The default paper is no form, so the first form is written here too, although the
         // script only touches the enable box.
         FormPaper(d, 0);
         d->dwUserForms = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model_.model);
    if (c.before) c.before(&dm);
    // Copied after the first patch, so the expected record differs from the starting one only by
    // what the case names.
    QVDEVMODE351 want = dm;
    if (c.expect) c.expect(&want);
    EXPECT_EQ(RunForms(&dm, kForms, 2, c.fromDocument, c.steps), c.result);
    EXPECT_EQ(DevBytes(dm), DevBytes(want)) << "differ at " << DiffOffsets(dm, want);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
  }
}

TEST_F(SysFormDialog, NoFormsEndsAtOnceWithCancelAndHelpHasItsTopic) {
  QVDEVMODE351 dm = Default(model_.model);
  const QVDEVMODE351 want = dm;
  // An empty table, with or without a pointer, must end the dialog before any script step is
  // needed, which is why the script is empty. The record has to come back untouched.
  EXPECT_EQ(RunForms(&dm, kForms, 0, 0, {}), IDCANCEL);
  EXPECT_EQ(RunForms(&dm, nullptr, 0, 1, {}), IDCANCEL);
  EXPECT_EQ(DevBytes(dm), DevBytes(want));
  // With forms present the dialog stays open: Help is served first and only the Cancel step ends
  // it.
  EXPECT_EQ(RunForms(&dm, kForms, 2, 1, {Click(QV_ID_HELP), Click(IDCANCEL)}), IDCANCEL);
  const auto help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, QV_HELP_SYSTEM_FORM);
}

// From the document dialog of DrvDocumentProperties over the printer's
// forms: the chosen form becomes the document's paper; a probe in the
// system form dialog spoils its copy but for the paper fields, which are
// all that come back.
TEST_F(SysFormDialog, DocumentDialogTakesTheFormAsItsPaper) {
  constexpr BYTE kPattern = 0xA5;
  // 22 is the position of the system form entry in the document dialog's paper list; picking it
  // opens the system form dialog.
  constexpr int kMainPaper = 10603, kMainSystemForm = 22;
  QVDEVMODE351 out{};
  std::u16string chosen;
  KrtSetScript({Pick(kMainPaper, kMainSystemForm),
                Probe([&](HWND d) {
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kEnable)));
                  const int n = static_cast<int>(SendDlgItemMessageW(d, kFormList, CB_GETCOUNT, 0, 0));
                  // The script goes on to pick the second form, so the printer must have at least
                  // two.
                  ASSERT_GE(n, 2);
                }),
                Pick(kFormList, 1), Probe([&](HWND d) {
                  chosen = SelectedText(d, kFormList);
                  QVDEVMODE351* pdm = RecordOf(d)->pdm;
                  // A full copy taken before the fill, because the paper fields are put back from
                  // it afterwards.
                  const QVDEVMODE351 keep = *pdm;
                  std::memset(pdm, kPattern, sizeof *pdm);
                  pdm->dm.dmPaperSize = keep.dm.dmPaperSize;
                  pdm->dm.dmPaperWidth = keep.dm.dmPaperWidth;
                  pdm->dm.dmPaperLength = keep.dm.dmPaperLength;
                  std::memcpy(pdm->dm.dmFormName, keep.dm.dmFormName, sizeof keep.dm.dmFormName);
                }),
                Click(IDOK), Click(IDOK)});
  // Runs the document dialog from the driver's defaults, as no input record is given. The first OK
  // in the script closes the system form dialog and the second closes this one.
  EXPECT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &out.dm, nullptr, QV_DM_PROMPT | QV_DM_COPY), IDOK);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
  // Forms are numbered from 257, so the second in the list is 258.
  EXPECT_EQ(out.dm.dmPaperSize, 258);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.dm.dmFormName)), chosen);
  // Samples a public field, a private one and one from the panel block. Had the whole spoiled copy
  // been taken back, each of them would hold the pattern.
  EXPECT_NE(out.dm.dmCopies, static_cast<SHORT>(0xA5A5));
  EXPECT_NE(out.dwCompress, 0xA5A5A5A5u);
  EXPECT_NE(out.Panel.wTimeOut, 0xA5A5);
}

}  // namespace
