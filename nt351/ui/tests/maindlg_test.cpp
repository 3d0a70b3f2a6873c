// The document settings dialog played by scripts on both models (and on
// model records changed for branches the shipped ones never take): each
// case gives the dialog's result, the messages met and the exact devmode
// bytes that come out, as changes to the model's default record.
#include "nt351/ui/tests/dialogcase.h"
#include "nt351/ui/common/help.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;

// Control ids that the scripts address. They are distinct from the list positions below, which
// Pick and Selected use within kPaper.
enum : int {
  kSource = 10601, kPaper = 10603, kTray = 10605, kManual = 10606, kContinuous = 10607, kIcon = 10609,
  kPortrait = 10610, kLandscape = 10611, kCopies = 10613, kOption = 10614,
};
// Paper list positions of the shipped models.
constexpr int kA4 = 0, kA5 = 2, kDL = 10, kA3 = 18, kSystemForm = 22, kUserSize = 23;

using MainCase = ModelDialogCase;

// A probe that checks a condition in the dialog while it runs.
KrtStep Expect(std::function<bool(HWND)> cond, const char* what) {
  // Uses EXPECT and not ASSERT, so a failed condition is reported and the script still goes on to
  // the click that closes the dialog.
  return Probe([cond, what](HWND dlg) { EXPECT_TRUE(cond(dlg)) << what; });
}

// Gives the position in the list, not a paper or source code; CB_GETCURSEL yields -1 when nothing
// is selected.
int Selected(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0)); }

void Duplex(QVDEVMODE351* d) { d->dwDuplex = 1; }

// Model 1 whose largest paper is narrower than an envelope DL.
void TinyMaxPaper(std::vector<BYTE>* m) { PutAt<SHORT>(m, offsetof(QVMODELINFO, sMaxWidth), 2500); }
// Model 1 with the exclusive pair (lower cassette 3, optional source 2).
void ExclusivePair(std::vector<BYTE>* m) {
  // AppendWords returns where it put the pair, and sExclIndex must hold that place for the count
  // of 1 to refer to it. Both writes come after the append and go by offset, so growth of the
  // vector does not harm them.
  const SHORT at = AppendWords(m, {3, 2});
  PutAt<SHORT>(m, offsetof(QVMODELINFO, sExclCount), 1);
  PutAt<SHORT>(m, offsetof(QVMODELINFO, sExclIndex), at);
}
// The count and the array go together: with a count of 1, entry 0 is the installed source.
void InstallSource2(QVDEVMODE351* d) {
  d->lOptSourceCount = 1;
  d->dwOptSources[0] = 2;
}

// Binds the shared player to the document settings dialog and its procedure; the cases supply
// everything else.
class MainDialog : public DialogHost {
 protected:
  void Play(const MainCase& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_MAIN, FnMainDialog);
  }
};

// Each case gives the model, its patch, the change made before the dialog opens, the steps, the
// result, the expected change and the messages in order. An empty expected change demands the
// record as it went in. The copies case fixes the range: 0, 1000 and letters each bring one
// message, while 999 is taken.
TEST_F(MainDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  const std::vector<MainCase> cases = {
      {"OK alone changes nothing", 1, {}, {}, {Click(IDOK)}, IDOK, {}, {}},
      {"Cancel", 2, {}, {}, {Type(kCopies, u"5"), Click(IDCANCEL)}, IDCANCEL, {}, {}},
      {"re-selecting the current paper changes nothing", 1, {}, {},
       {Pick(kPaper, kA4), Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 stays"), Click(IDOK)},
       IDOK, {}, {}},
      {"A5 takes its size and the zoom ratio onto A4", 2, {}, {}, {Pick(kPaper, kA5), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         // The zoom is cut off, not rounded: A4 width 2100 over A5 width 1480 is 141.89 percent,
         // stored as 141.
         d->dm.dmPaperSize = DMPAPER_A5;
         d->dm.dmPaperWidth = 1480;
         d->dm.dmPaperLength = 2100;
         d->wZoomX = d->wZoomY = 141;
       },
       {}},
      {"DL with duplex on, No: the former paper", 1, {}, Duplex,
       {Pick(kPaper, kDL), Answer(IDNO), Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 back"),
        Click(IDOK)},
       IDOK, {}, {QV_MSG_NO_DUPLEX_SELECTED}},
      {"DL with duplex on, Yes: DL, duplex off", 2, {}, Duplex, {Pick(kPaper, kDL), Answer(IDYES), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         // The Yes takes effect together with the paper. The zoom is again cut off: 2100 over 1100
         // is 190.9 percent, stored as 190.
         d->dwDuplex = 0;
         d->dm.dmPaperSize = 27;  // envelope DL
         d->dm.dmPaperWidth = 1100;
         d->dm.dmPaperLength = 2200;
         d->wZoomX = d->wZoomY = 190;  // A4 width over DL width
       },
       {QV_MSG_NO_DUPLEX_SELECTED}},
      {"a Yes to duplex off, then a paper refused: duplex stays on", 1, TinyMaxPaper,
       [](QVDEVMODE351* d) {
         // Two checks follow each other: duplex is asked about first, then print layout refuses
         // the paper. The Yes must therefore not be stored until the paper is accepted, or duplex
         // would be lost without a change of paper.
         d->dwDuplex = 1;
         d->dwLayout = 1;
       },
       {Pick(kPaper, kDL), Answer(IDYES), Answer(IDOK),
        Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 back"), Click(IDOK)},
       IDOK, {}, {QV_MSG_NO_DUPLEX_SELECTED, QV_MSG_LAYOUT_OVERSIZE}},
      {"an oversize paper with print layout on is refused", 1, {}, [](QVDEVMODE351* d) { d->dwLayout = 1; },
       {Pick(kPaper, kA3), Answer(IDOK), Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 back"),
        Click(IDOK)},
       IDOK, {}, {QV_MSG_LAYOUT_OVERSIZE}},
      {"landscape with 2-up forces page order 1", 1, {},
       [](QVDEVMODE351* d) {
         // Order 0 belongs to portrait and order 1 to landscape, so changing the orientation has
         // to carry the order along.
         d->dwPagesPerSheet = 2;
         d->dwLayoutOrder = 0;
       },
       {Click(kLandscape), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         d->dm.dmOrientation = DMORIENT_LANDSCAPE;
         d->dwLayoutOrder = 1;
       },
       {}},
      {"portrait turns order 1 into 0", 2, {},
       [](QVDEVMODE351* d) {
         // The reverse of the case above: the record starts in landscape with its order 1.
         d->dm.dmOrientation = DMORIENT_LANDSCAPE;
         d->dwPagesPerSheet = 2;
         d->dwLayoutOrder = 1;
       },
       {Click(kPortrait), Click(IDOK)}, IDOK,
       [](QVDEVMODE351* d) {
         d->dm.dmOrientation = DMORIENT_PORTRAIT;
         d->dwLayoutOrder = 0;
       },
       {}},
      {"portrait keeps order 2", 1, {},
       [](QVDEVMODE351* d) {
         // Portrait rewrites order 1 but not 2, so nothing in the record may change.
         d->dwPagesPerSheet = 2;
         d->dwLayoutOrder = 2;
       },
       {Click(kPortrait), Click(IDOK)}, IDOK, {}, {}},
      {"copies 0, 1000 and letters are refused with the focus on the field", 1, {}, {},
       {Type(kCopies, u"0"), Click(IDOK), Answer(IDOK),
        Expect([](HWND d) { return GetFocus() == GetDlgItem(d, kCopies); }, "focus on copies"),
        Type(kCopies, u"1000"), Click(IDOK), Answer(IDOK), Type(kCopies, u"ab"), Click(IDOK), Answer(IDOK),
        Expect([](HWND d) { return GetFocus() == GetDlgItem(d, kCopies); }, "focus on copies"),
        Type(kCopies, u"999"), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dm.dmCopies = 999; },
       {QV_MSG_BAD_COPIES, QV_MSG_BAD_COPIES, QV_MSG_BAD_COPIES}},
      {"model 1 has no output tray and no manual feed controls", 1, {}, {},
       {Expect([](HWND d) { return GetDlgItem(d, kTray) == nullptr && GetDlgItem(d, 10604) == nullptr; }, "no trays"),
        Expect([](HWND d) { return !IsWindowVisible(GetDlgItem(d, kManual)) && !IsWindowVisible(GetDlgItem(d, kContinuous)); },
               "manual feed hidden"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"model 2: output tray and manual feed", 2, {}, {},
       {Expect([](HWND d) { return Items(d, kTray).size() == 1 && IsWindowVisible(GetDlgItem(d, kManual)); },
               "tray list and manual feed"),
        Expect([](HWND d) { return !IsWindowEnabled(GetDlgItem(d, kContinuous)) && !IsDlgButtonChecked(d, kContinuous); },
               "continuous unchecked and disabled"),
        Click(kManual), Click(kContinuous), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->wManualFeed = 3; }, {}},
      {"manual feed off clears continuous", 2, {}, [](QVDEVMODE351* d) { d->wManualFeed = 3; },
       {Click(kManual), Expect([](HWND d) { return !IsWindowEnabled(GetDlgItem(d, kContinuous)); }, "disabled"),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->wManualFeed = 0; }, {}},
      {"an installed exclusive partner stands in for its standard source, once", 1, ExclusivePair, InstallSource2,
       {Probe([](HWND d) { EXPECT_EQ(Items(d, kSource), (std::vector<std::u16string>{u"Bandeja MP", u"Auto Selección", u"Bandeja Inferior"})); }),
        Pick(kSource, 2), Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dm.dmDefaultSource = 2; }, {}},
      {"without the pair the optional source comes after the standard ones", 1, {}, InstallSource2,
       {Expect([](HWND d) { return Items(d, kSource).size() == 4; }, "four sources"), Pick(kSource, 3),
        Click(IDOK)},
       IDOK, [](QVDEVMODE351* d) { d->dm.dmDefaultSource = 2; }, {}},
      {"a source that is not listed shows the first entry and stays", 1, {},
       [](QVDEVMODE351* d) { d->dm.dmDefaultSource = 2; },
       {Expect([](HWND d) { return Selected(d, kSource) == 0; }, "first entry"), Click(IDOK)}, IDOK, {}, {}},
      {"no forms: the system form dialog closes at once and the paper is reselected", 1, {}, {},
       {Pick(kPaper, kSystemForm), Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 again"),
        Click(IDOK)},
       IDOK, {}, {}},
      {"duplex on: a cancelled user size and No in the fit-page dialog keep duplex and the paper", 2, {},
       [](QVDEVMODE351* d) {
         // Three dialogs can undo the choice here. The Yes to the duplex question is dropped when
         // the user size dialog is cancelled, and A3 falls back to A4 when the fit-page dialog is.
         // A3 does not ask about duplex, which is why one message is expected for two picks.
         d->dwDuplex = 1;
         d->dwDuplexUnit = 1;
       },
       {Pick(kPaper, kUserSize), Answer(IDYES), Click(IDCANCEL),
        Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 again"), Pick(kPaper, kA3), Click(IDCANCEL),
        Expect([](HWND d) { return Selected(d, kPaper) == kA4; }, "A4 again"), Click(IDOK)},
       IDOK, {}, {QV_MSG_NO_DUPLEX_SELECTED}},
      {"a user size taken: 2100 x 2970 in 0.1 mm", 1, {}, {},
       {Pick(kPaper, kUserSize), Click(10700), Type(10704, u"2100"), Type(10705, u"2970"), Click(IDOK), Click(IDOK)},
       IDOK,
       [](QVDEVMODE351* d) {
         // The size typed in 0.1 mm is also kept at 600 to the inch, rounded: 2100 x 600 / 254 =
         // 4960.6 gives 4961, and 2970 gives 7016. The zoom is not listed as changed, because the
         // size equals A4.
         d->dm.dmPaperSize = 256;
         d->dwUserUnit = 1;
         d->dwUserWidth = 4961;
         d->dwUserLength = 7016;
         d->dm.dmPaperWidth = 2100;
         d->dm.dmPaperLength = 2970;
       },
       {}},
  };
  for (const MainCase& c : cases) Play(c);
}

// Opens the dialog once per language and copies what it shows from inside the probes; the checks
// come after Run, when the dialog is gone.
TEST_F(MainDialog, ListsAndIconFollowTheLanguageAndOrientation) {
  ModelBlock model(1, {});
  for (const char* lang : {"es", "en"}) {
    // Set before the record is made and the dialog opened, so both follow the language. The
    // fixture's TearDown puts Spanish back.
    setenv("KRT_LANG", lang, 1);
    // The second letter is enough to tell the two codes apart.
    const bool en = lang[1] == 'n';
    QVDEVMODE351 dm = Default(model.model);
    std::vector<std::u16string> papers, sources;
    std::u16string caption;
    HANDLE portraitIcon = nullptr, landscapeIcon = nullptr;
    Run(QV_DLG_MAIN, FnMainDialog, model.model, &dm,
        {Probe([&](HWND d) {
           papers = Items(d, kPaper);
           sources = Items(d, kSource);
           char16_t buf[120] = {};
           GetWindowTextW(d, buf, 120);
           caption = buf;
           portraitIcon = reinterpret_cast<HANDLE>(SendDlgItemMessageW(d, kIcon, STM_GETICON, 0, 0));
           // The default record is portrait, so the icon read just before is the portrait one; the
           // second probe reads again after the click on landscape.
           EXPECT_TRUE(IsDlgButtonChecked(d, kPortrait));
         }),
         Click(kLandscape),
         Probe([&](HWND d) {
           landscapeIcon = reinterpret_cast<HANDLE>(SendDlgItemMessageW(d, kIcon, STM_GETICON, 0, 0));
         }),
         Click(IDCANCEL)});
    // An ASSERT, because the lines below index the list up to kUserSize, 23, its last position.
    ASSERT_EQ(papers.size(), 24u);
    EXPECT_EQ(papers[kSystemForm], en ? u"System Registered Form..." : u"Página de sistema...");
    EXPECT_EQ(papers[kUserSize], en ? u"User Defined Size..." : u"Definido por el Usuario...");
    // English strings have ids 10000 above the Spanish ones; both are offset by the paper's
    // DMPAPER code.
    EXPECT_EQ(papers[kA4], KrtRes351String(static_cast<WORD>(QVSTR_PAPER_BASE + DMPAPER_A4 + (en ? 10000 : 0))));
    EXPECT_EQ(sources[0], en ? u"MP Tray" : u"Bandeja MP");
    EXPECT_EQ(caption, en ? u"ZARVO KRT Series Document Setting: KRT" : u"ZARVO KRT Series Ajustes de Documento: KRT");
    EXPECT_NE(portraitIcon, nullptr);
    EXPECT_NE(landscapeIcon, nullptr);
    EXPECT_NE(portraitIcon, landscapeIcon);
  }
  // The two pictures: a page standing and a page lying, 32 x 32.
  HICON p = LoadIconW(QVModule(), MAKEINTRESOURCEW(QV_ICON_PORTRAIT));
  HICON l = LoadIconW(QVModule(), MAKEINTRESOURCEW(QV_ICON_LANDSCAPE));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(l, nullptr);
  // Relies on this platform's icon handle pointing at the picture's bytes: the size at bytes 0 and
  // 2, then from byte 4 the rows of 4 bytes each, 32 pixels at one bit. Index 4 + 2 * 4 + 1 = 13
  // is thus the second byte of row 2.
  const BYTE* pb = reinterpret_cast<const BYTE*>(p);
  const BYTE* lb = reinterpret_cast<const BYTE*>(l);
  EXPECT_EQ(pb[0], 32);
  EXPECT_EQ(pb[2], 32);
  // Row 2 is the portrait page's top edge, empty in the landscape page.
  EXPECT_NE(pb[4 + 2 * 4 + 1], 0);
  // The same byte as in the portrait check, so the two pictures cannot be swapped unnoticed.
  EXPECT_EQ(lb[4 + 2 * 4 + 1], 0);
}

TEST_F(MainDialog, HelpButtonOpensTheDocumentContextAndF1Nothing) {
  ModelBlock model(1, {});
  QVDEVMODE351 dm = Default(model.model);
  // The dialog holds no F1 hook of its own: F1 shows no help.
  INT_PTR r = Run(QV_DLG_MAIN, FnMainDialog, model.model, &dm,
                  {Key(kCopies, VK_F1), Probe([](HWND) {
                     // Checked while the dialog is open and after F1 was pressed: a count taken
                     // after closing would also be 0 for a dialog that had released its hook.
                     EXPECT_EQ(KrtLiveHookCount(), 0);
                     EXPECT_EQ(QVHelpUsers(), 0);
                   }),
                   Click(IDCANCEL)});
  EXPECT_EQ(r, IDCANCEL);
  // Also makes sure that the list is empty before the second run, so help[0] below can only come
  // from the Help button.
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::Help).empty());
  r = Run(QV_DLG_MAIN, FnMainDialog, model.model, &dm, {Click(QV_ID_HELP), Click(IDOK)});
  EXPECT_EQ(r, IDOK);
  const auto help = KrtUiEventsOf(KrtEventKind::Help);
  // More than one help event is allowed, but the first must exist before it is read, and it must
  // carry the document context.
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, QV_HELP_DOCUMENT);
  // Opening help through the button must leave no user count and no hook behind once the dialog
  // has closed.
  EXPECT_EQ(QVHelpUsers(), 0);
  EXPECT_EQ(KrtLiveHookCount(), 0);
}

}  // namespace
