// The option dialog played by scripts on both models: each case gives the
// dialog's result, the messages met and the exact devmode bytes that come
// out. Then the copy-back of the document dialog: whatever the option
// dialog leaves in its scratch copy, only the fields it owns come back, and
// only on OK. Last, DrvAdvancedDocumentProperties around the dialog.
#include "nt351/ui/tests/dialogcase.h"
#include "settings/modelcaps.h"

namespace {

using namespace krtui;

// Ids the scripts use to address controls. They belong to the option dialog except kOption, which
// is clicked in the document dialog to open the option dialog. A few further ids, such as 10820
// and 10823, stand as plain numbers in the cases.
enum : int {
  kRes = 10802, kGraphics = 10803, kText = 10804, kMode = 10806, kCompress = 10807, kZoom = 10809,
  kLayout = 10811, kStamp = 10813, kOverlay = 10817, kDuplex = 10819, kManual = 10825, kPanel = 10827,
  kOption = 10614,
};

using OptionCase = DialogCase;
using dlgcase::Enabled;
using dlgcase::Expect;
using dlgcase::On;

// Sets the paper code and both dimensions together, so the record does not name one size and
// measure another. The dimensions are in tenths of a millimetre: 2970 is 297 mm.
void A3(QVDEVMODE351* d) {
  d->dm.dmPaperSize = DMPAPER_A3;
  d->dm.dmPaperWidth = 2970;
  d->dm.dmPaperLength = 4200;
}

class OptionDialog : public DialogHost {
 protected:
  // Fixes the template and dialog procedure, so a case holds only its model, script and
  // expectations. The case's model patch is passed separately because the panel cases use it to
  // alter the model data.
  void Play(const OptionCase& c) {
    PlayDialog(c, c.modelPatch, QV_DLG_OPTION, FnOptionDialog);
  }
};

// A case reads: name, model number, patch of the starting record, script, dialog result, patch
// giving the expected record, messages in order. The second patch is applied on top of the first,
// so a field that neither patch names must keep its default. An empty second patch means the
// record leaves as it entered.
TEST_F(OptionDialog, ScriptedCasesGiveTheExactRecordAndMessages) {
  // OK with zoom off writes 100 to both ratios, so each case that ends in OK with zoom off builds
  // on this patch. The case where zoom stays on leaves it out and keeps its 70.
  auto ratios100 = [](QVDEVMODE351* d) { d->wZoomX = d->wZoomY = 100; };
  const std::vector<OptionCase> cases = {
      {"OK alone: zoom off writes ratios 100", 1, [](QVDEVMODE351* d) { d->wZoomX = d->wZoomY = 141; },
       {Click(IDOK)}, IDOK, ratios100, {}},
      {"Cancel keeps everything", 2, [](QVDEVMODE351* d) { d->wZoomX = d->wZoomY = 141; },
       {Pick(kRes, 2), Click(IDCANCEL)}, IDCANCEL,
       [](QVDEVMODE351* d) {  // changes go straight into the record; the caller drops it on Cancel
         // Index 2 is the 600 dpi Class entry. The ratios are not reset here: they stay at 141
         // because that step belongs to OK, which the script does not reach.
         d->dm.dmPrintQuality = -3;
         d->dwFineshade = d->dwJobRI = 1;
       },
       {}},
      {"600 dpi Class, 1200 dpi Class, then 300 dpi", 1, {},
       {Pick(kRes, u"600 ppp Class"),
        Probe([](HWND d) {
          // Reads the record while the dialog is still open, which shows that a pick is written at
          // once and does not wait for OK.
          const QVDEVMODE351* m = RecordOf(d)->pdm;
          EXPECT_EQ(m->dm.dmPrintQuality, -3);
          EXPECT_EQ(m->dwFineshade, 1u);
          EXPECT_EQ(m->dwJobRI, 1u);
        }),
        Pick(kRes, u"1200 ppp Class"),
        Probe([](HWND d) { EXPECT_EQ(RecordOf(d)->pdm->dm.dmPrintQuality, -4); }), Pick(kRes, u"300 ppp"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         // The quality code alone does not identify a list entry: 300 and 600 Class both store -3,
         // while 600 and 1200 Class both store -4. dwFineshade separates them, so going back from
         // a class entry to 300 must clear it even though -3 looks the same as before.
         d->dm.dmPrintQuality = -3;
         d->dwFineshade = 0;
         // Choosing a plain resolution after a class entry does not clear dwJobRI; it is still 1
         // on OK.
         d->dwJobRI = 1;
       },
       {}},
      {"raster with watermark and overlay on turns both off", 2,
       [](QVDEVMODE351* d) {
         // Watermark and overlay are both on so that the switch to raster has to raise both
         // messages, the watermark's first. Each message takes one of the two answers in the
         // script.
         d->dwStamp = 1;
         d->dwStampFirstOnly = 1;
         d->dwOverlay = 1;
       },
       {Pick(kMode, 1), Answer(IDOK), Answer(IDOK),
        Expect([](HWND d) { return Items(d, kRes).size() == 2; }, "no class entries in raster mode"),
        Expect([](HWND d) { return !Enabled(d, kGraphics) && !Enabled(d, kText) && !Enabled(d, kStamp); },
               "text, graphics and watermark unavailable"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         d->dwGraphicsMode = 1;
         // The first-page-only flag is cleared along with the watermark it qualifies; a leftover 1
         // would fail the byte comparison.
         d->dwStamp = d->dwStampFirstOnly = d->dwOverlay = 0;
         // On model 2, OK derives dmDuplex from the duplex fields, and with duplex off that gives
         // simplex. The model 2 cases that end in OK therefore name dmDuplex in their expected
         // patch, and the model 1 cases do not.
         d->dm.dmDuplex = DMDUP_SIMPLEX;
       },
       {QV_MSG_RASTER_STAMP, QV_MSG_RASTER_OVERLAY}},
      {"raster without compression offers it", 1, [](QVDEVMODE351* d) { d->dwCompress = 0; },
       {Pick(kMode, 1), Answer(IDYES), Expect([](HWND d) { return On(d, kCompress); }, "compression checked"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         d->dwGraphicsMode = 1;
         // Set by the Yes answer to the compression question, not by the raster pick itself.
         d->dwCompress = 1;
       },
       {QV_MSG_WANT_COMPRESSION}},
      {"zoom stays on for an oversize paper", 1,
       [](QVDEVMODE351* d) {
         // A3 is oversize on model 1, so the click that would turn zoom off only brings a message.
         // The zoom flag and the ratio of 70 must both survive OK.
         A3(d);
         d->dwZoom = 1;
         d->wZoomX = d->wZoomY = 70;
       },
       {Click(kZoom), Answer(IDOK), Expect([](HWND d) { return On(d, kZoom) && !Enabled(d, kLayout); }, "zoom on"),
        Click(IDOK)},
       IDOK, {}, {QV_MSG_ZOOM_STAYS}},
      {"zoom and print layout are never both on", 1, [](QVDEVMODE351* d) { d->dwZoom = 1; },
       {Click(kLayout),  // disabled while zoom is on: the step does nothing
        Click(kZoom), Click(kLayout),
        Expect([](HWND d) { return On(d, kLayout) && !On(d, kZoom) && !Enabled(d, kZoom); }, "layout alone"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         // The script's first layout click hits a disabled control. Only after zoom is clicked off
         // does the second one take effect, and since zoom is then off, OK writes the ratios as
         // 100.
         ratios100(d);
         d->dwZoom = 0;
         d->dwLayout = 1;
       },
       {}},
      {"duplex on, binding top, portrait: dmDuplex 3", 2,
       [](QVDEVMODE351* d) {
         // The duplex cases set dwDuplexUnit along with the settings they try out, and the dialog
         // must leave it as it found it, even where duplex is switched off or refused.
         d->dwDuplexUnit = 1;
         d->dwDuplex = 1;
         d->dwBindEdge = 1;
       },
       {Expect([](HWND d) { return On(d, kDuplex) && On(d, 10823) && Enabled(d, 10820); }, "duplex items"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         // The binding edge picks the value in portrait: dwBindEdge 1, the top, gives
         // DMDUP_HORIZONTAL (3), while the next case leaves the edge at its default, the left, and
         // gets DMDUP_VERTICAL (2).
         d->dm.dmDuplex = DMDUP_HORIZONTAL;
       },
       {}},
      {"duplex on, binding left, portrait: dmDuplex 2", 2,
       [](QVDEVMODE351* d) {
         d->dwDuplexUnit = 1;
         d->dwDuplex = 1;
       },
       {Click(IDOK)}, IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         d->dm.dmDuplex = DMDUP_VERTICAL;
       },
       {}},
      {"duplex turned off clears the binding", 2,
       [](QVDEVMODE351* d) {
         d->dwDuplexUnit = 1;
         d->dwDuplex = 1;
         // Edge and margin start at nonzero values; otherwise the clearing that this case checks
         // could not be told from fields left alone.
         d->dwBindEdge = 2;
         d->dwBindMarginFront = 50;
       },
       {Click(kDuplex), Click(IDOK)}, IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         // Switching duplex off resets the edge and the front margin as well as the flag, so old
         // binding values do not stay behind in the record.
         d->dwDuplex = 0;
         d->dwBindEdge = 0;
         d->dwBindMarginFront = 0;
         d->dm.dmDuplex = DMDUP_SIMPLEX;
       },
       {}},
      {"duplex refused on envelope DL", 2,
       [](QVDEVMODE351* d) {
         d->dwDuplexUnit = 1;
         // Paper 27 is DMPAPER_ENV_DL. The refusal comes at the click: the box is unchecked again
         // after the message, and dwDuplex is missing from the expected patch because it must not
         // change.
         d->dm.dmPaperSize = 27;
       },
       {Click(kDuplex), Answer(IDOK), Expect([](HWND d) { return !On(d, kDuplex); }, "unchecked"), Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         d->dm.dmDuplex = DMDUP_SIMPLEX;
       },
       {QV_MSG_NO_DUPLEX_CURRENT}},
      {"model 1 is not duplex capable: OK leaves dmDuplex alone", 1,
       [](QVDEVMODE351* d) {
         // The same two fields give dmDuplex 2 on model 2. Here only the ratios may change, so the
         // result depends on what the model can do and not just on the record.
         d->dwDuplexUnit = 1;
         d->dwDuplex = 1;
       },
       {Expect([](HWND d) { return !IsWindowVisible(GetDlgItem(d, kManual)); }, "Manual hidden"),
        Expect([](HWND d) { return Enabled(d, kPanel); }, "panel with print offsets"), Click(IDOK)},
       IDOK, ratios100, {}},
      {"Default", 2,
       [](QVDEVMODE351* d) {
         // These fields start away from their defaults, so that each one put back by the Default
         // button shows up in the comparison. With print layout on, Default also raises the layout
         // message, which the script answers before going on.
         d->dwGraphicsMode = 1;
         d->dwCompress = 0;
         d->dwLayout = 1;
         d->dwBookbind = 2;
         d->dwRotate180 = 1;
         d->dwFineshade = 1;
         d->dm.dmPrintQuality = -3;
         d->dwLayoutOrder = 1;
       },
       {Click(10000), Answer(IDOK),
        Expect([](HWND d) { return Enabled(d, kGraphics) && Enabled(d, kText) && !On(d, 10816); }, "defaults shown"),
        Click(IDOK)},
       IDOK,
       [&](QVDEVMODE351* d) {
         ratios100(d);
         d->dwGraphicsMode = 0;
         d->dwCompress = 1;
         d->dwLayout = 0;
         d->dwBookbind = 0;
         d->dwLayoutOrder = 0;
         d->dwRotate180 = 0;
         d->dwFineshade = 0;
         // The default resolution is -4 with dwFineshade 0, the plain full resolution, and not the
         // 1200 dpi Class entry that shares the code -4.
         d->dm.dmPrintQuality = -4;
         d->dm.dmDuplex = DMDUP_SIMPLEX;
       },
       {QV_MSG_NO_LAYOUT}},
      {"the text dialog left unchanged changes nothing", 1, {},
       {Click(kText), Click(IDOK), Click(IDOK)},
       IDOK, ratios100, {}},
  };
  for (const OptionCase& c : cases) Play(c);
}

TEST_F(OptionDialog, ResolutionNamesFollowTheLanguage) {
  ModelBlock model(2, {});
  for (const char* lang : {"es", "en"}) {
    // Set before the dialog opens, because the list is filled with names in the current language
    // while it starts up.
    setenv("KRT_LANG", lang, 1);
    QVDEVMODE351 dm = Default(model.model);
    // Names and selection are copied out by the probe, since the controls are gone once Run
    // returns.
    std::vector<std::u16string> names;
    int selected = -1;
    Run(QV_DLG_OPTION, FnOptionDialog, model.model, &dm,
        {Probe([&](HWND d) {
           names = Items(d, kRes);
           selected = static_cast<int>(SendDlgItemMessageW(d, kRes, CB_GETCURSEL, 0, 0));
         }),
         Click(IDCANCEL)});
    // The second letter is enough to tell "en" from "es".
    if (lang[1] == 'n')
      EXPECT_EQ(names, (std::vector<std::u16string>{u"300 dpi", u"600 dpi", u"600 dpi Class", u"1200 dpi Class"}));
    else
      EXPECT_EQ(names, (std::vector<std::u16string>{u"300 ppp", u"600 ppp", u"600 ppp Class", u"1200 ppp Class"}));
    EXPECT_EQ(selected, 1);  // -4: the full resolution, listed second
  }
}

TEST_F(OptionDialog, HelpAndF1OpenTheOptionContext) {
  ModelBlock model(1, {});
  QVDEVMODE351 dm = Default(model.model);
  // F1 is sent to the resolution list, so the key has to lead to the dialog's help topic from a
  // control that has the focus, and the dialog must stay open for the Cancel that follows.
  EXPECT_EQ(Run(QV_DLG_OPTION, FnOptionDialog, model.model, &dm, {Key(kRes, VK_F1), Click(IDCANCEL)}), IDCANCEL);
  const auto help = KrtUiEventsOf(KrtEventKind::Help);
  // Stops the test before help[0] is read from an empty list.
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, QV_HELP_OPTION);
}

// The option dialog opened from the document dialog: a probe fills its
// scratch copy with a pattern; OK brings back exactly the fields the
// option dialog owns, Cancel nothing.
TEST_F(OptionDialog, DocumentDialogTakesBackExactlyTheOptionFields) {
  // A repeated byte that differs from the defaults makes a copied field easy to spot: a copied
  // WORD reads 0xA5A5 and a copied DWORD 0xA5A5A5A5.
  constexpr BYTE kPattern = 0xA5;
  struct Span {
    size_t at, size;
  };
// Takes direct members only. The fields inside the nested dm are written out as spans below,
// because sizeof cannot name a member of a member in this form; the 2 there is the size of a
// SHORT.
#define SPAN(f) Span{offsetof(QVDEVMODE351, f), sizeof(QVDEVMODE351::f)}
  // The fields the document dialog must copy back on OK. A field newly copied by the dialog has to
  // be added here, and one no longer copied has to be removed, or the byte comparison fails at its
  // offset.
  const Span owned[] = {
      SPAN(dwCompress), SPAN(dwGraphicsMode), SPAN(dwZoom), SPAN(dwFontSubst), SPAN(dwOverlay), SPAN(wOverlayNo),
      SPAN(szOverlayName), SPAN(dwTTCache), SPAN(dwFineshade), SPAN(sFsDensity), SPAN(sFsBright), SPAN(ca),
      SPAN(dwHighSpeed), SPAN(dwJobSZ), SPAN(dwJobRI), SPAN(dwJobSN), SPAN(lOffsetTop), SPAN(lOffsetLeft),
      SPAN(dwMedia), SPAN(dwDuplex), SPAN(dwBindEdge), SPAN(dwDuplexWord), SPAN(dwBindMarginFront),
      SPAN(dwBindMarginBack), SPAN(dwDuplexStart), SPAN(dwRotate180), SPAN(dwDuplexUnit),
      Span{offsetof(QVDEVMODE351, dm.dmDuplex), 2}, SPAN(wZoomX), SPAN(wZoomY), SPAN(dwLayout), SPAN(dwLayoutOrder),
      SPAN(dwPagesPerSheet), SPAN(dwBookbind), SPAN(dwManualFeedOpt), SPAN(dwBaseLineAdj),
      Span{offsetof(QVDEVMODE351, dm.dmPrintQuality), 2}, SPAN(dwUserUnit), SPAN(dwUserWidth), SPAN(dwUserLength),
      SPAN(wDensity), Span{offsetof(QVDEVMODE351, dm.dmPaperWidth), 2},
      Span{offsetof(QVDEVMODE351, dm.dmPaperLength), 2}, SPAN(lOverlayHandle), SPAN(wOverlayKind),
      SPAN(wOverlayFileKind), SPAN(wFormLevel), SPAN(dwZoomMode), SPAN(dwFitPlace), SPAN(dwStamp),
      SPAN(dwStampFirstOnly), SPAN(dwStampShipped), SPAN(Stamp), SPAN(dwZoomPaper), SPAN(dwOutPaper),
      // The scratch paper differs: a user-defined size was entered, with its source.
      Span{offsetof(QVDEVMODE351, dm.dmDefaultSource), 2},
  };
#undef SPAN
  // The list takes these two blocks whole, so a change in their size stops the build here instead
  // of silently widening what the test expects.
  static_assert(sizeof(QVSTAMPREC) == 286 && sizeof(QVDEVMODE351::dwOutPaper) == 30 * 4);
  ModelBlock model(1, {});
  for (int ok : {1, 0}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    // Run before each pass, so that the Cancel pass does not begin with what the OK pass left
    // behind.
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model.model);
    QVDEVMODE351 want = dm;
    if (ok) {
      for (const Span& s : owned) std::memset(reinterpret_cast<BYTE*>(&want) + s.at, kPattern, s.size);
      // The one paper field that does not come back as the pattern: the spoiled dimensions are
      // taken as a size entered by hand, and the paper code becomes QV_PAPER_USER to match.
      want.dm.dmPaperSize = QV_PAPER_USER;
    }
    // Proves that the probe really met the option dialog's record. Without it the Cancel pass
    // could succeed with nothing spoiled at all.
    bool filled = false;
    // The script opens the option dialog, spoils its copy and closes it with OK or Cancel. The
    // last OK closes the document dialog, which is why the result is IDOK in both passes.
    const INT_PTR r = Run(QV_DLG_MAIN, FnMainDialog, model.model, &dm,
                          {Click(kOption), Probe([&](HWND d) {
                             PQVDLGPARAM rec = RecordOf(d);
                             filled = rec != nullptr && rec->pdm != nullptr && rec->dwAdvanced == 1;
                             if (filled) std::memset(rec->pdm, kPattern, sizeof *rec->pdm);
                           }),
                           Click(ok ? IDOK : IDCANCEL), Click(IDOK)});
    EXPECT_TRUE(filled);
    EXPECT_EQ(r, IDOK);
    // Compares the whole record, so a byte copied outside the owned spans fails just as a missing
    // one does.
    EXPECT_EQ(DevBytes(dm), DevBytes(want)) << "differ at " << DiffOffsets(dm, want);
    EXPECT_TRUE(MessagesShown().empty());
  }
}

TEST_F(OptionDialog, AdvancedPropertiesGiveTheDialogsSettingsOrTheInputBack) {
  QVDEVMODE351 in{}, out{};
  ASSERT_EQ(TheDll().docProps(nullptr, printer_, nullptr, &in.dm, nullptr, QV_DM_COPY), 1);
  // Marks the input. Finding 4 in the output shows that the dialog's settings were laid over the
  // caller's record and not over fresh defaults.
  in.dm.dmCopies = 4;
  KrtSetScript({Pick(kRes, u"600 ppp Class"), Click(IDOK)});
  EXPECT_EQ(TheDll().advProps(nullptr, printer_, nullptr, &out.dm, &in.dm), IDOK);
  EXPECT_EQ(out.dm.dmCopies, 4);
  EXPECT_EQ(out.dm.dmPrintQuality, -3);
  EXPECT_EQ(out.dwFineshade, 1u);
  EXPECT_EQ(out.dwJobRI, 1u);
  // The quality value has changed to -3, yet its bit in dmFields must be off in the output.
  EXPECT_EQ(out.dm.dmFields & DM_PRINTQUALITY, 0u);

  // Cancel on a caller's public devmode alone: those bytes come back, flag
  // cleared, and nothing past them is written.
  DEVMODEW pub = in.dm;
  // With no driver extra bytes, the input ends after the public DEVMODEW, and on Cancel the output
  // may be written only that far.
  pub.dmDriverExtra = 0;
  // Sets the bit on purpose, so that its clearing on Cancel can be seen.
  pub.dmFields |= DM_PRINTQUALITY;
  // Fills the full-size output with a marker byte; a write past the public part then shows up as a
  // byte other than 0xAB.
  std::memset(&out, 0xAB, sizeof out);
  KrtSetScript({Pick(kRes, u"300 ppp"), Click(IDCANCEL)});
  EXPECT_EQ(TheDll().advProps(nullptr, printer_, nullptr, &out.dm, &pub), IDCANCEL);
  DEVMODEW wantPub = pub;
  wantPub.dmFields &= ~static_cast<DWORD>(DM_PRINTQUALITY);
  EXPECT_EQ(0, std::memcmp(&out.dm, &wantPub, sizeof wantPub));
  const BYTE* rest = reinterpret_cast<const BYTE*>(&out) + sizeof(DEVMODEW);
  for (size_t i = 0; i < sizeof out - sizeof(DEVMODEW); ++i) ASSERT_EQ(rest[i], 0xAB) << i;
}

TEST(OptionHelpers, ResolutionIdsAndZoomRatios) {
  ModelBlock model(1, {});
  QVDEVMODE351 dm{};
  // Shipped codes 1, 0: half resolution first.
  EXPECT_EQ(QVConvIndexToRID(model.model, &dm, 0), -3);
  EXPECT_EQ(QVConvIndexToRID(model.model, &dm, 1), -4);
  // Only indexes 0 and 1 name a resolution here; one past the end and -1 both give 0.
  EXPECT_EQ(QVConvIndexToRID(model.model, &dm, 2), 0);
  EXPECT_EQ(QVConvIndexToRID(model.model, &dm, -1), 0);
  // Packs the width into the low word and the length into the high word; the shift binds tighter
  // than the OR. size(70, 70) is 0x00460046.
  auto size = [](DWORD w, DWORD l) { return w | l << 16; };
  EXPECT_EQ(QVCalculatePower(size(2100, 2970), size(1480, 2100)), size(70, 70));
  EXPECT_EQ(QVCalculatePower(size(1480, 2100), size(2970, 4200)), size(200, 200));
}

}  // namespace
