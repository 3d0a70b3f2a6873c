// The Layout page with Page Layout Setting and Duplex Setting on the
// document sheet of the document request: what the user's steps leave in
// the devmode the sheet hands back, the messages that refuse a change, the
// scale combo behind Version Info and the page's pictures.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/ui/commctrl.h"

using namespace krtui;

namespace {

// Runs the document sheet from a scripted list of user steps and compares the devmode that comes
// back with what those steps should give. Each test opens a printer with Open, then calls Run,
// which takes the printer's own devmode, lets a patch change it, and answers the sheet from the
// script. The steps happen inside that call, so callbacks copy window states into locals of the
// test, which are checked after Run returns. Recorded events last until the next Run clears them,
// so messages and help events must be read before it.
constexpr int kScale = 10600, kNormal = 10602, kFit = 10603, kCustom = 10604, kOutPaper = 10606, kUpperLeft = 10607,
              kZoomTo = 10610, kLayout = 10612, kLayoutSetting = 10613, kRotate = 10617, kDuplex = 10618,
              kDuplexSetting = 10619, kBindLeft = 10621, kBindTop = 10622, kBindRight = 10623;
constexpr int kTwoPages = 11701, kFourPages = 11702, kOrder1 = 11706, kOrder4 = 11714, kBooklet = 11715;
constexpr int kFront = 12003, kBack = 12008, kStartBack = 12013, kFrontIcon = 12001, kBackIcon = 12006;
constexpr int kLayoutPage = 1;  // in the document sheet's page list

// The callback gets the window the tests treat as the page: they look up controls in it with
// GetDlgItem and reach the live record behind it with QVPageRecord.
KrtStep OnPage(std::function<void(HWND)> fn) { return OnPageWith(kLayout, std::move(fn)); }

// Covers the boxes since the last KrtUiReset, which Run calls, so a result belongs to the latest
// Run. Tests compare the whole list, so an unexpected extra box fails as well as a missing one.
std::vector<std::u16string> Messages() {
  std::vector<std::u16string> v;
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) v.push_back(e.text);
  return v;
}

class Layout40 : public Setup40Host {
 protected:
  // TearDown also runs when an ASSERT leaves a test early, so a model swapped in with ReplaceModel
  // is undone here and not at the end of the test that did it.
  void TearDown() override {
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  // A printer of the model; with the duplex unit installed when asked.
  void Open(const char* model, bool unit = false) {
    // Printer and driver get the same name, which is why name_ can be passed as the device name in
    // Run.
    Make(model, model);
    // Kept as a member because DrvDocumentProperties takes a writable string, which a const char*
    // literal cannot supply.
    name_ = Wide(model);
    if (unit) FitDuplexUnit();
  }
  // The sheet of the document request, the Layout page shown first, from
  // the printer's devmode changed by patch; the devmode it hands back.
  LONG Run(std::vector<KrtStep> steps, std::vector<BYTE>* out,
           const std::function<void(QVDEVMODE40*)>& patch = nullptr) {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    EXPECT_NE(r, nullptr);
    // A copy by value, so it outlives the record freed on the next line.
    QVDEVMODE40 in = *r->pDevmode;
    FreeUiData(r);
    if (patch) patch(&in);
    // The list is taken by value, so this insertion leaves the caller's steps as they were.
    steps.insert(steps.begin(), Pick(KRT_SHEET_PAGE_LIST, kLayoutPage));
    // Drops the events of an earlier run, so that counts and message lists describe this sheet
    // alone.
    KrtUiReset();
    KrtSetScript(steps);
    // Zeroed for each run, so a value left by the previous one cannot satisfy a check.
    out->assign(QV40_DEVMODE_SIZE, 0);
    // DM_MODIFY takes the patched devmode as input, DM_PROMPT shows the sheet and DM_COPY writes
    // the result to out. The return value is the button that closed the sheet, hence the IDOK
    // comparisons in the tests.
    return DrvDocumentProperties(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out->data()),
                                 reinterpret_cast<PDEVMODEW>(&in), DM_PROMPT | DM_COPY | DM_MODIFY);
  }
  // The reference points into the vector, so it must not be used after another Run has refilled
  // that vector.
  static const QVDEVMODE40& Dm(const std::vector<BYTE>& v) { return *reinterpret_cast<const QVDEVMODE40*>(v.data()); }
  // Turns duplex on in the driver's flags and announces the field, but leaves dmDuplex itself
  // alone. The dmDuplex values the tests check are therefore not planted by this patch.
  static void Duplex(QVDEVMODE40* dm) {
    dm->layoutFlags |= QV40L_DUPLEX;
    dm->dm.dmFields |= DM_DUPLEX;
  }
  std::u16string name_;
};

// Binding along the long edge gives 2 (DMDUP_VERTICAL), along the short edge 3 (DMDUP_HORIZONTAL).
// The left edge is long in portrait and short in landscape, so the same radio gives 2 in one and 3
// in the other; the top edge is the reverse.
TEST_F(Layout40, TheBindingAndOrientationGiveDmDuplex) {
  Open(kModelT2200, true);
  struct Case {
    short orientation;
    int radio;
    short dmDuplex;
  } cases[] = {{DMORIENT_LANDSCAPE, kBindTop, 2},  {DMORIENT_PORTRAIT, kBindTop, 3},   {DMORIENT_PORTRAIT, kBindLeft, 2},
               {DMORIENT_PORTRAIT, kBindRight, 2}, {DMORIENT_LANDSCAPE, kBindLeft, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.radio);
    std::vector<BYTE> out;
    ASSERT_EQ(Run({Click(c.radio), Click(IDOK)}, &out,
                  [&](QVDEVMODE40* dm) {
                    Duplex(dm);
                    dm->dm.dmOrientation = c.orientation;
                    // Starts on an edge other than the one clicked: right (2) before a click on
                    // left, otherwise left (0). Without this a click that did nothing could pass.
                    dm->bindingEdge = c.radio == kBindLeft ? 2 : 0;
                  }),
              IDOK);
    EXPECT_EQ(Dm(out).dm.dmDuplex, c.dmDuplex);
    // The three radio ids are consecutive, so the difference is the stored edge: 0 left, 1 top, 2
    // right. For kBindRight, 10623 - 10621 = 2.
    EXPECT_EQ(Dm(out).bindingEdge, c.radio - kBindLeft);
  }
  // Duplex turned off: simplex.
  std::vector<BYTE> out;
  // The Duplex helper is itself the patch here, so the check box starts on and a single click
  // clears it.
  ASSERT_EQ(Run({Click(kDuplex), Click(IDOK)}, &out, Duplex), IDOK);
  EXPECT_EQ(Dm(out).layoutFlags & QV40L_DUPLEX, 0);
  EXPECT_EQ(Dm(out).dm.dmDuplex, 1);
}

// Edges are numbered as in the test above. In portrait, option 0 binds right (2) and option 1
// binds left (0); in landscape, options 2 and 3 both bind at the top (1).
TEST_F(Layout40, ABookletBindsOnTheSideItDoesNotOpenFrom) {
  Open(kModelT2200, true);
  struct Case {
    short orientation;
    WORD openFrom, binding;
  } cases[] = {{DMORIENT_PORTRAIT, 0, 2}, {DMORIENT_PORTRAIT, 1, 0}, {DMORIENT_LANDSCAPE, 2, 1}, {DMORIENT_LANDSCAPE, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openFrom);
    std::vector<BYTE> out;
    // Starts as true, the opposite of what is expected, so the test also fails if the callback
    // never runs.
    bool settingOn = true;
    // The layout switched off and on again as a booklet.
    ASSERT_EQ(Run({Click(kLayout), Click(kLayout),
                   OnPage([&](HWND p) { settingOn = IsWindowEnabled(GetDlgItem(p, kDuplexSetting)); }), Click(IDOK)},
                  &out,
                  [&](QVDEVMODE40* dm) {
                    Duplex(dm);
                    dm->dm.dmOrientation = c.orientation;
                    dm->layoutFlags |= QV40L_NUP;
                    // In these tests kind 1 is two pages to a sheet, 2 a booklet and 3 four pages.
                    dm->layoutKind = 2;
                    dm->layoutOption = c.openFrom;
                  }),
              IDOK);
    // The first click cleared the flag and the second must set it again, with the kind still a
    // booklet.
    EXPECT_NE(Dm(out).layoutFlags & QV40L_NUP, 0);
    EXPECT_EQ(Dm(out).layoutKind, 2);
    EXPECT_EQ(Dm(out).bindingEdge, c.binding);
    EXPECT_FALSE(settingOn);  // a booklet's binding is its own
  }
}

TEST_F(Layout40, DuplexIsRefusedForItsPaperAndABookletAsksBeforeLosingIt) {
  Open(kModelT2200, true);
  std::vector<BYTE> out;
  // A paper type that cannot be duplexed.
  ASSERT_EQ(Run({Click(kDuplex), Answer(IDOK), Click(IDOK)}, &out, [](QVDEVMODE40* dm) { dm->mediaType = 1; }), IDOK);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Duplex printing not possible with current paper or paper type."});
  EXPECT_EQ(Dm(out).layoutFlags & QV40L_DUPLEX, 0);
  EXPECT_EQ(Dm(out).dm.dmDuplex, 1);
  // A booklet keeps duplex unless the user agrees to lose the booklet.
  auto booklet = [](QVDEVMODE40* dm) {
    // Duplex has to be on at the start, since the click under test is the one that tries to turn
    // it off.
    Duplex(dm);
    dm->layoutFlags |= QV40L_NUP;
    dm->layoutKind = 2;
  };
  bool checked = false;
  // Answering No has to undo the click on the page too, not just in the devmode: the box must read
  // as checked again while the sheet is still open.
  ASSERT_EQ(Run({Click(kDuplex), Answer(IDNO),
                 OnPage([&](HWND p) { checked = IsDlgButtonChecked(p, kDuplex) == BST_CHECKED; }), Click(IDOK)},
                &out, booklet),
            IDOK);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Print Layout Setting is not available. Do you want to proceed?"});
  EXPECT_TRUE(checked);
  EXPECT_NE(Dm(out).layoutFlags & QV40L_DUPLEX, 0);
  EXPECT_EQ(Dm(out).layoutKind, 2);
  // Answering Yes gives up the booklet along with duplex, and the kind falls back from 2 to 1, two
  // pages.
  ASSERT_EQ(Run({Click(kDuplex), Answer(IDYES), Click(IDOK)}, &out, booklet), IDOK);
  EXPECT_EQ(Dm(out).layoutFlags & QV40L_DUPLEX, 0);
  EXPECT_EQ(Dm(out).layoutKind, 1);
  EXPECT_EQ(Dm(out).dm.dmDuplex, 1);
}

TEST_F(Layout40, ZoomRadiosRatiosAndTheTypedRatio) {
  Open(kModel4100);
  std::vector<BYTE> out;
  std::string enabled;
  std::u16string shown, afterZero;
  // Writes one letter for each control from 10605 to 10611, E for enabled and - for disabled, so
  // position is id minus 10605. In "EE--EEE" the third and fourth letters are 10607 and 10608, the
  // placement radios, while kZoomTo (10610) is the sixth. The string is cleared first because
  // three runs share it.
  auto states = [&](HWND p) {
    enabled.clear();
    for (int id = 10605; id <= 10611; ++id) enabled += IsWindowEnabled(GetDlgItem(p, id)) ? 'E' : '-';
  };
  // Custom: the typed number in both ratios; the preview clamps to 200 %.
  ASSERT_EQ(Run({Click(kCustom), OnPage(states), Type(kZoomTo, u"300"), OnPage([&](HWND p) {
                   // The preview is computed from the live record, so this has to be read while
                   // the sheet is open and after the ratio was typed.
                   QVPREVIEW pv;
                   QVPreviewOf(QVPageRecord(p), &pv);
                   shown = pv.top[1];
                 }),
                 Type(kZoomTo, u"0"), OnPage([&](HWND p) {
                   char16_t t[8] = {};
                   GetDlgItemTextW(p, kZoomTo, t, 8);
                   afterZero = t;
                 }),
                 Click(IDOK)},
                &out),
            IDOK);
  EXPECT_EQ(enabled, "EE--EEE");  // output paper and Zoom To; no placement
  EXPECT_NE(shown.find(u" 200%"), std::u16string::npos) << std::string(shown.begin(), shown.end());
  EXPECT_EQ(afterZero, u"300");  // a 0 is taken back
  EXPECT_NE(Dm(out).featureFlags & QV40F_ZOOM, 0);
  // Set for a typed ratio and clear after Fit To Page below, so this flag tells the two kinds of
  // zoom apart.
  EXPECT_NE(Dm(out).flagsB & QV40B_ZOOM_PERCENT, 0);
  // The limit of 200 belongs to the preview text; the devmode keeps the full 300 in both
  // directions.
  EXPECT_EQ(Dm(out).zoomX, 300);
  EXPECT_EQ(Dm(out).zoomY, 300);

  // Fit To Page: both ratios the smaller of the output paper's against the
  // paper's; placement instead of Zoom To.
  LONG want = 0;
  ASSERT_EQ(Run({Click(kFit), Pick(kOutPaper, u"A5 148 x 210 mm"), OnPage([&](HWND p) {
                   // Read after the A5 pick, so zoomPaperId already names the output paper. The
                   // expected ratio comes from QVGetZoomRatio, so the test holds no paper
                   // dimensions of its own.
                   PQVUIDATA r = QVPageRecord(p);
                   LONG ratios[2];
                   QVGetZoomRatio(r->pForms, r->pDevmode->zoomPaperId, r->pDevmode->dm.dmPaperSize, ratios);
                   // The smaller ratio is the one at which the page fits the output paper in both
                   // directions; the larger would run over one edge.
                   want = ratios[0] < ratios[1] ? ratios[0] : ratios[1];
                   states(p);
                 }),
                 Click(10608), Click(IDOK)},
                &out),
            IDOK);
  // The reverse of Custom: 10607 and 10608 are now on, and 10609 to 10611, Zoom To among them, are
  // off.
  EXPECT_EQ(enabled, "EEEE---");
  // want starts at 0, so this catches a callback that did not run before 0 could be compared with
  // 0.
  EXPECT_GT(want, 0);
  EXPECT_EQ(Dm(out).zoomX, want);
  EXPECT_EQ(Dm(out).zoomY, want);
  EXPECT_EQ(Dm(out).flagsB & QV40B_ZOOM_PERCENT, 0);
  // Comes from the click on 10608, the radio after kUpperLeft.
  EXPECT_EQ(Dm(out).zoomCentre, 1);
  EXPECT_EQ(std::u16string(Dm(out).zoomPaperName), u"A5 148 x 210 mm");

  // Normal: zoom off; the layout check comes back.
  bool layoutOn = false;
  // The patch starts the sheet with zoom on, so the click on Normal is a real change.
  ASSERT_EQ(Run({Click(kNormal), OnPage([&](HWND p) {
                   states(p);
                   layoutOn = IsWindowEnabled(GetDlgItem(p, kLayout));
                 }),
                 Click(IDOK)},
                &out, [](QVDEVMODE40* dm) { dm->featureFlags |= QV40F_ZOOM; }),
            IDOK);
  EXPECT_EQ(enabled, "-------");
  EXPECT_TRUE(layoutOn);
  EXPECT_EQ(Dm(out).featureFlags & QV40F_ZOOM, 0);
}

TEST_F(Layout40, AnUnusablePaperKeepsZoomAndDisablesDefault) {
  Open(kModel4100);
  // A paper of the form table the printer cannot take.
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  SHORT unusable = 0;
  // Takes the first form marked as outside the printer's range. An id of 0 stands for none found
  // and also keeps the loop going.
  for (WORD k = 0; k < QV40FormCount(r->pForms) && unusable == 0; ++k)
    if (r->pForms->Entry[k].wSizeFlags & QV40SIZE_OUTSIDE) unusable = static_cast<SHORT>(r->pForms->Entry[k].wFormId);
  FreeUiData(r);
  // Comes after FreeUiData because the skip returns from the test at once.
  if (unusable == 0) GTEST_SKIP() << "every form fits this model";
  std::vector<BYTE> out;
  bool defaultOn = true, fitChecked = false;
  Run({OnPage([&](HWND p) {
         defaultOn = IsWindowEnabled(GetDlgItem(p, QV_ID_DEFAULT));
         PQVUIDATA rec = QVPageRecord(p);
         // Planted in the live record once the page is up, not through the patch. The script later
         // goes to another page and back, so that the page is shown again with this paper before
         // Default is read for the last time.
         rec->pDevmode->dm.dmPaperSize = unusable;
         rec->pDevmode->featureFlags |= QV40F_ZOOM;
       }),
       Click(kNormal), Answer(IDOK), OnPage([&](HWND p) {
         // The refused click on Normal must leave the selection on Fit To Page, in step with the
         // zoom flag that stays set.
         fitChecked = IsDlgButtonChecked(p, kFit) == BST_CHECKED;
         PQVUIDATA rec = QVPageRecord(p);
         // Checked inside the callback because the script ends in Cancel, so out cannot show this
         // flag.
         EXPECT_NE(rec->pDevmode->featureFlags & QV40F_ZOOM, 0);
         // Shown again: Default is off for this paper.
       }),
       Pick(KRT_SHEET_PAGE_LIST, 0), Pick(KRT_SHEET_PAGE_LIST, kLayoutPage),
       OnPage([&](HWND p) { defaultOn = IsWindowEnabled(GetDlgItem(p, QV_ID_DEFAULT)); }), Click(IDCANCEL)},
      &out);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Cannot set zoom OFF for currently set paper."});
  EXPECT_TRUE(fitChecked);
  EXPECT_FALSE(defaultOn);
}

// Where a script ends in two IDOK clicks, the first closes the setting dialog and the second the
// sheet. Probe hands over the dialog's window, OnPage the page's.
TEST_F(Layout40, PageLayoutSettingOrdersAndTheBooklet) {
  Open(kModelT2200, true);
  std::vector<BYTE> out;
  LRESULT pressed = 0, image = 0;
  // Four pages reset the order to Z; the first order button shows it pressed.
  ASSERT_EQ(Run({Click(kLayoutSetting), Click(kFourPages), Probe([&](HWND d) {
                   // BM_GETSTATE returns several state bits together, so the pushed bit is masked
                   // out.
                   pressed = SendDlgItemMessageW(d, kOrder1, BM_GETSTATE, 0, 0) & BST_PUSHED;
                   image = SendDlgItemMessageW(d, kOrder4, BM_GETIMAGE, IMAGE_BITMAP, 0);
                 }),
                 Click(kOrder4), Click(IDOK), Click(IDOK)},
                &out, [](QVDEVMODE40* dm) { dm->layoutFlags |= QV40L_NUP; }),
            IDOK);
  EXPECT_NE(pressed, 0);
  EXPECT_NE(image, 0);
  EXPECT_EQ(Dm(out).layoutKind, 3);
  // Orders count from 0, so the fourth button stores 3, although its id is 8 above the first
  // button's.
  EXPECT_EQ(Dm(out).layoutOrder, 3);
  // Back to two pages in landscape: top to bottom.
  ASSERT_EQ(Run({Click(kLayoutSetting), Click(kFourPages), Click(kTwoPages), Click(IDOK), Click(IDOK)}, &out,
                [](QVDEVMODE40* dm) {
                  dm->layoutFlags |= QV40L_NUP;
                  dm->dm.dmOrientation = DMORIENT_LANDSCAPE;
                }),
            IDOK);
  EXPECT_EQ(Dm(out).layoutKind, 1);
  EXPECT_EQ(Dm(out).layoutOrder, 6);
  EXPECT_EQ(Dm(out).layoutOption, 2);
  // Cancel stores nothing.
  ASSERT_EQ(Run({Click(kLayoutSetting), Click(kFourPages), Click(IDCANCEL), Click(IDOK)}, &out,
                [](QVDEVMODE40* dm) { dm->layoutFlags |= QV40L_NUP; }),
            IDOK);
  // The patch sets the flag but not the kind, so 1 is the value the sheet started with and the
  // four pages chosen in the dialog are gone.
  EXPECT_EQ(Dm(out).layoutKind, 1);

  // A booklet turns TrueType caching off and tells the Font page; the
  // binding follows the open direction.
  WORD refresh = 0;
  // The IDOK answer belongs to the message raised by the click on kBooklet, which appears because
  // the patch has TrueType caching on. The click on 11717 then picks the open direction before the
  // dialog is closed.
  ASSERT_EQ(Run({Click(kLayoutSetting), Click(kBooklet), Answer(IDOK), Click(11717), Click(IDOK),
                 OnPage([&](HWND p) { refresh = QVPageRecord(p)->wDocRefreshBits; }), Click(IDOK)},
                &out,
                [](QVDEVMODE40* dm) {
                  Duplex(dm);
                  dm->layoutFlags |= QV40L_NUP;
                  dm->featureFlags |= QV40F_TTCACHE;
                }),
            IDOK);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"TrueType Font Cashing is not available. \nDo you want to proceed?"});
  EXPECT_EQ(Dm(out).layoutKind, 2);
  EXPECT_EQ(Dm(out).featureFlags & QV40F_TTCACHE, 0);
  EXPECT_NE(refresh & 0x01, 0);
  EXPECT_EQ(Dm(out).bindingEdge, 2);
  // The booklet binds right (2), along the long edge, so dmDuplex is 2 as in the first test.
  EXPECT_EQ(Dm(out).dm.dmDuplex, 2);
}

TEST_F(Layout40, DuplexSettingStoresOnlyOnOk) {
  Open(kModelT2200, true);
  std::vector<BYTE> out;
  HICON front = nullptr, back = nullptr;
  ASSERT_EQ(Run({Click(kDuplexSetting), Probe([&](HWND d) {
                   // The handles can be compared with LoadIconW's below because LoadIconW returns
                   // the same shared handle for an icon that is already loaded.
                   front = reinterpret_cast<HICON>(SendDlgItemMessageW(d, kFrontIcon, STM_GETICON, 0, 0));
                   back = reinterpret_cast<HICON>(SendDlgItemMessageW(d, kBackIcon, STM_GETICON, 0, 0));
                 }),
                 Type(kFront, u"12"), Type(kBack, u"5"), Click(kStartBack), Click(IDOK), Click(IDOK)},
                &out,
                [](QVDEVMODE40* dm) {
                  Duplex(dm);
                  // Edge 1 is the top binding, which settles which pair of icons the dialog has to
                  // show.
                  dm->bindingEdge = 1;
                }),
            IDOK);
  // The devmode holds ten times the typed number: 12 becomes 120, and 5 becomes 50 for the back.
  EXPECT_EQ(Dm(out).bindingFront, 120);
  EXPECT_EQ(Dm(out).bindingBack, 50);
  EXPECT_EQ(Dm(out).duplexMode, 1u);
  // The icons of the top binding, portrait: front 31002, back 31008.
  EXPECT_EQ(front, LoadIconW(QVModule40(), MAKEINTRESOURCEW(31002)));
  EXPECT_EQ(back, LoadIconW(QVModule40(), MAKEINTRESOURCEW(31008)));
  EXPECT_NE(front, back);

  // Values that differ from both the typed 9 and the zeros of Default, so that either one slipping
  // past Cancel would show.
  auto stored = [](QVDEVMODE40* dm) {
    Duplex(dm);
    dm->bindingFront = 70;
    dm->bindingBack = 30;
    dm->duplexMode = 1;
  };
  // Two ways of changing the dialog before Cancel: typing a number and pressing Default. The
  // element type is written out because a nested brace list gives the loop nothing to deduce it
  // from.
  for (const std::vector<KrtStep>& steps :
       {std::vector<KrtStep>{Click(kDuplexSetting), Type(kFront, u"9"), Click(IDCANCEL), Click(IDOK)},
        std::vector<KrtStep>{Click(kDuplexSetting), Click(QV_ID_DEFAULT), Click(IDCANCEL), Click(IDOK)}}) {
    ASSERT_EQ(Run(steps, &out, stored), IDOK);
    EXPECT_EQ(Dm(out).bindingFront, 70);
    EXPECT_EQ(Dm(out).bindingBack, 30);
    EXPECT_EQ(Dm(out).duplexMode, 1u);
  }
  // The same Default press as in the loop, now confirmed with OK, so the zeros do reach the
  // devmode.
  ASSERT_EQ(Run({Click(kDuplexSetting), Click(QV_ID_DEFAULT), Click(IDOK), Click(IDOK)}, &out, stored), IDOK);
  EXPECT_EQ(Dm(out).bindingFront, 0);
  EXPECT_EQ(Dm(out).bindingBack, 0);
  EXPECT_EQ(Dm(out).duplexMode, 0u);
}

TEST_F(Layout40, TheScaleComboAppearsOnlyForVersionInfoWithTheKeysHeld) {
  Open(kModel4100);
  std::vector<BYTE> out;
  LRESULT count = 0;
  bool hidden = false, shown = false;
  std::u16string first, last;
  // Reads the combo at the start of the script, while it is still hidden, so its list has to be
  // filled before Version Info is clicked.
  auto look = [&](HWND p) {
    count = SendDlgItemMessageW(p, kScale, CB_GETCOUNT, 0, 0);
    char16_t t[16] = {};
    SendDlgItemMessageW(p, kScale, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(t));
    first = t;
    SendDlgItemMessageW(p, kScale, CB_GETLBTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(t));
    last = t;
  };
  // Without all three keys Version Info opens the version box.
  ASSERT_EQ(Run({OnPage(look), Hold(VK_HOME), Hold(VK_SHIFT), Click(QV_ID_VERSION), Click(IDOK),
                 OnPage([&](HWND p) { hidden = !IsWindowVisible(GetDlgItem(p, kScale)); }), Hold(VK_CONTROL),
                 Click(QV_ID_VERSION), OnPage([&](HWND p) { shown = IsWindowVisible(GetDlgItem(p, kScale)); }),
                 Pick(kScale, u"150 %"), Click(IDOK)},
                &out),
            IDOK);
  // One entry for each percent from 50 to 200: 200 - 50 + 1 = 151. Numbers below 100 are padded to
  // three places, hence the leading space in the first.
  EXPECT_EQ(count, 151);
  EXPECT_EQ(first, u" 50 %");
  EXPECT_EQ(last, u"200 %");
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  // Version Info is clicked twice, but the second click, with Ctrl added to the two keys still
  // held, shows the combo and opens no box.
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::DialogShown).size(), 2u);  // the sheet and one version box
  const QVDEVMODE40& dm = Dm(out);
  EXPECT_EQ(dm.dm.dmScale, 150);
  const int dpi = dm.dm.dmPrintQuality == -4 ? 600 : 300;
  // The resolution scaled by the percentage, with 50 added before dividing by 100 to round to
  // nearest. At 600 dpi, (90000 + 50) / 100 = 900; at 300 dpi, 450.
  EXPECT_EQ(dm.dm.dmLogPixels, (150 * dpi + 50) / 100);
}

TEST_F(Layout40, DefaultAndHelp) {
  Open(kModelT2200, true);
  std::vector<BYTE> out;
  ASSERT_EQ(Run({Key(kDuplex, VK_F1), Click(QV_ID_DEFAULT), Click(IDOK)}, &out,
                [](QVDEVMODE40* dm) {
                  // The values patched here differ from those expected after Default, so a field
                  // that Default passed over would show up below.
                  Duplex(dm);
                  dm->bindingEdge = 2;
                  dm->upsideDown = 1;
                  dm->layoutFlags |= QV40L_NUP;
                  dm->layoutKind = 3;
                  dm->featureFlags |= QV40F_ZOOM;
                  dm->zoomX = dm->zoomY = 150;
                  dm->watermarkFlags = 0x100;
                  dm->dm.dmScale = 80;
                }),
            IDOK);
  bool helped = false;
  // One matching event is enough, since the search keeps an earlier hit; the id is the control F1
  // was pressed on and the result its help context.
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::Help)) helped = helped || (e.id == kDuplex && e.result == 109000);
  EXPECT_TRUE(helped);
  const QVDEVMODE40& dm = Dm(out);
  EXPECT_EQ(dm.layoutFlags & (QV40L_DUPLEX | QV40L_NUP), 0);
  EXPECT_EQ(dm.dm.dmDuplex, 1);
  EXPECT_EQ(dm.bindingEdge, 0);
  EXPECT_EQ(dm.upsideDown, 0u);
  EXPECT_EQ(dm.layoutKind, 1);
  // Not part of the patch: Default gives order 4 here, whereas the landscape two-page layout above
  // gave 6.
  EXPECT_EQ(dm.layoutOrder, 4);
  EXPECT_EQ(dm.featureFlags & QV40F_ZOOM, 0);
  EXPECT_EQ(dm.zoomX, 100);
  EXPECT_EQ(dm.watermarkFlags, 0);
  EXPECT_EQ(dm.dm.dmScale, 100);
}

// F1 on a control of the page's two dialogs shows that control's help from
// the dialog's own table, not the page's.
TEST_F(Layout40, TheSettingDialogsHelpFromTheirTables) {
  Open(kModelT2200, true);
  struct Case {
    int button, control;
    INT_PTR context;
  } cases[] = {{kLayoutSetting, kFourPages, 151000}, {kDuplexSetting, kFront, 120000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    std::vector<BYTE> out;
    ASSERT_EQ(Run({Click(c.button), Key(c.control, VK_F1), Click(IDCANCEL), Click(IDOK)}, &out,
                  [](QVDEVMODE40* dm) {
                    // Turns on the feature behind each of the two buttons. The kind is left at two
                    // pages because a booklet would disable Duplex Setting.
                    Duplex(dm);
                    dm->layoutFlags |= QV40L_NUP;
                  }),
              IDOK);
    // Lists the popup help of the whole run, so a second popup from the page's table would fail
    // the comparison.
    std::vector<std::pair<int, INT_PTR>> popups;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::Help))
      if (e.flags == HELP_WM_HELP) popups.emplace_back(e.id, e.result);
    EXPECT_EQ(popups, (std::vector<std::pair<int, INT_PTR>>{{c.control, c.context}}));
  }
}

TEST_F(Layout40, ModelsWithoutDuplexOrRotationLoseTheirControls) {
  Open(kModel4100);
  // Done before Run, so the sheet is built from the changed model; TearDown puts the resource
  // back.
  ReplaceModel([](QVMODELINFO40* m) { m->bFlagsB = static_cast<BYTE>(m->bFlagsB & ~0x01); });
  std::vector<BYTE> out;
  std::string gone;
  ASSERT_EQ(Run({OnPage([&](HWND p) {
                   // Looks for controls that no longer exist, not merely hidden or disabled ones.
                   // kUpperLeft must still be there, which shows that the lookups reach the right
                   // page.
                   for (int id : {kRotate, kDuplex, kDuplexSetting, kBindLeft, kUpperLeft})
                     gone += GetDlgItem(p, id) == nullptr ? 'x' : 'o';
                 }),
                 Click(IDOK)},
                &out),
            IDOK);
  EXPECT_EQ(gone, "xxxxo");
}

}  // namespace
