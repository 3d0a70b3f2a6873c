// The Option and Panel pages on the document sheet, as the spooler opens
// it: scripts end in the devmode the sheet hands back.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/stamp40.h"
#include "nt40/ui/tests/pages_host.h"
#include "platform/base/module.h"
#include "platform/spooler/drvui.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

// Drives two pages of the document sheet with scripted steps, and checks both the devmode that
// comes back and what the controls show on the way. Start sets the devmode a script begins from;
// Run plays the steps and returns the result, so one script covers the road from stored value to
// control and back. Probes inside a script copy control states into locals, which are checked
// after the sheet has closed. The offset arithmetic is also tested by direct calls, without a
// sheet.
constexpr int kOptionPage = 4, kPanelPage = 5;
// Controls of the Option page. kTrays and kDuplex have no window on a model without that
// equipment, so the tests look for the window itself.
enum : int { kMode = 10901, kCompress = 10902, kMemory = 10905, kCards = 10908, kSources = 10910, kTrays = 10912,
             kDuplex = 10913 };
enum : int { kSizeFree = 11000, kTopBar = 11003, kTopText = 11004, kLeftBar = 11006, kLeftText = 11007, kPaper = 11009,
             kDensity = 11011, kEdgefin = 11012, kTonerSave = 11013 };

std::u16string Text(HWND h, int id) { return ItemText(h, id); }
std::vector<std::u16string> Items(HWND h, int id) { return ListLines(h, id); }

// Start prepares in_, Run passes it in and returns the outcome as a separate value. Start, Run and
// SetUp share one printer name, so a test that makes another printer must keep "KRT doc" for the
// helpers to find it.
class DocPages : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    Make("KRT doc", kModel4100);
  }
  void TearDown() override {
    // A model table replaced by a test belongs to the module, not to the fixture, and would
    // otherwise still be in force for the next test.
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  void Start(const std::function<void(QVDEVMODE40*)>& patch) { DocStart(printer_, "KRT doc", &in_, patch); }
  QVDEVMODE40 Run(const std::vector<KrtStep>& steps) { return DocRun(printer_, "KRT doc", &in_, steps); }
  static std::vector<std::u16string> Messages() { return MessageTexts(); }
  QVDEVMODE40 in_{};
};

const std::u16string kStampOff = u"A Watermark cannot be printed when the Graphic Mode is set to Raster.";
const std::u16string kAskCompress =
    u"When this option is selected, [Bitmap Compression] is useful for faster printing. Do you want to select "
    u"[Bitmap Compression] ?";

TEST_F(DocPages, RasterModeTurnsTheWatermarkOffAndOffersCompression) {
  Start([](QVDEVMODE40* dm) {
    dm->featureFlags &= static_cast<WORD>(~(QV40F_RASTER | QV40F_COMPRESS));
    dm->watermarkFlags = QV_STAMP_FLAG_ON;
  });
  // Raster: the watermark goes with 9010; 9007 declined leaves compression
  // off, and is asked again when compression is unticked later.
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kOptionPage), Pick(kMode, 1), Answer(IDOK), Answer(IDNO),
                         Click(kCompress), Click(kCompress), Answer(IDNO), Pick(kMode, 0), Click(IDOK)});
  // One notice for the watermark, then two offers: the first on entering Raster, the second on
  // unticking the box. Ticking it asks nothing.
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{kStampOff, kAskCompress, kAskCompress}));
  EXPECT_EQ(out.watermarkFlags & QV_STAMP_FLAG_ON, 0);  // back in Standard it stays off
  EXPECT_EQ(out.featureFlags & (QV40F_RASTER | QV40F_COMPRESS), 0);

  // With the watermark off beforehand there is nothing to give up, so the script has no IDOK step
  // and a single question is expected.
  in_.watermarkFlags = 0;
  out = Run({Pick(KRT_SHEET_PAGE_LIST, kOptionPage), Pick(kMode, 1), Answer(IDYES), Click(IDOK)});
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{kAskCompress}));
  EXPECT_EQ(out.featureFlags & (QV40F_RASTER | QV40F_COMPRESS), QV40F_RASTER | QV40F_COMPRESS);
}

TEST_F(DocPages, OptionDefaultLeavesRasterAndAsksThePagesToRefresh) {
  Start([](QVDEVMODE40* dm) {
    // Three flags start opposite to their defaults, so the check at the end cannot pass unless the
    // Default button changed them.
    dm->featureFlags = static_cast<WORD>((dm->featureFlags | QV40F_RASTER) & ~(QV40F_COMPRESS | QV40F_HIGHSPEED));
  });
  // Neither start value is an expected one, so a probe that did not run fails the test.
  WORD refresh = 0;
  LRESULT mode = -1;
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kOptionPage), Click(QV_ID_DEFAULT), OnPage(kMode, [&](HWND page) {
                           refresh = QVPageRecord(page)->wDocRefreshBits;
                           mode = SendDlgItemMessageW(page, kMode, CB_GETCURSEL, 0, 0);
                         }),
                         Click(IDOK)});
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(refresh & (QV_DOCREFRESH_FONT | QV_DOCREFRESH_BASIC | QV_DOCREFRESH_GRAPHICS),
            QV_DOCREFRESH_FONT | QV_DOCREFRESH_BASIC | QV_DOCREFRESH_GRAPHICS);
  // Raster must be gone and both other flags set; masking with the three flags leaves the rest of
  // featureFlags out of the comparison.
  EXPECT_EQ(out.featureFlags & (QV40F_RASTER | QV40F_COMPRESS | QV40F_HIGHSPEED), QV40F_COMPRESS | QV40F_HIGHSPEED);
}

TEST_F(DocPages, OptionShowsTheInstalledEquipmentReadOnly) {
  std::vector<std::u16string> cards, sources;
  std::u16string memory;
  // Set to the opposite of what is expected, for the same reason: the probe has to clear them.
  bool cardsOn = true, duplexShown = true, traysShown = true;
  Run({Pick(KRT_SHEET_PAGE_LIST, kOptionPage), OnPage(kMode, [&](HWND page) {
         cards = Items(page, kCards);
         sources = Items(page, kSources);
         memory = Text(page, kMemory);
         cardsOn = IsWindowEnabled(GetDlgItem(page, kCards));
         traysShown = GetDlgItem(page, kTrays) != nullptr;
         duplexShown = GetDlgItem(page, kDuplex) != nullptr;
       }),
       Click(IDOK)});
  EXPECT_EQ(cards, std::vector<std::u16string>{u"No Option Font"});
  EXPECT_FALSE(cardsOn);
  EXPECT_EQ(sources, std::vector<std::u16string>{u"No Option Source"});
  EXPECT_EQ(memory, u"4096");
  EXPECT_FALSE(traysShown);   // the KRT-4100 has no optional output tray
  EXPECT_FALSE(duplexShown);  // nor a duplex unit
}

TEST_F(DocPages, PanelOffsetsRunOverTheModelsSteps) {
  Start([](QVDEVMODE40* dm) {
    // Offsets are in tenths of a millimetre. -35 lies between two steps of 10, which shows how the
    // page rounds; 120 lies exactly on one.
    dm->topOffset = -35;
    dm->leftOffset = 120;
  });
  LONG max = 0, tics = 0, top = 0, left = 0;
  std::u16string topText, leftText;
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kPanelPage), OnPage(kTopBar, [&](HWND page) {
                           max = static_cast<LONG>(SendDlgItemMessageW(page, kTopBar, TBM_GETRANGEMAX, 0, 0));
                           tics = static_cast<LONG>(SendDlgItemMessageW(page, kTopBar, TBM_GETNUMTICS, 0, 0));
                           top = static_cast<LONG>(SendDlgItemMessageW(page, kTopBar, TBM_GETPOS, 0, 0));
                           left = static_cast<LONG>(SendDlgItemMessageW(page, kLeftBar, TBM_GETPOS, 0, 0));
                           topText = Text(page, kTopText);
                           leftText = Text(page, kLeftText);
                         }),
                         Scroll(kLeftBar, TB_THUMBPOSITION, 0), Click(IDOK)});
  // The track counts steps from the minimum: (990 + 990) / 10 = 198.
  EXPECT_EQ(max, 198);
  // The inner marks stand at 19, 38 and so on up to 190, which makes ten; 0 and 198 are the other
  // two.
  EXPECT_EQ(tics, 12);  // both ends and one every 19
  // (-35 + 990) / 10 is 95.5, cut down to 95.
  EXPECT_EQ(top, 95);
  EXPECT_EQ(left, 111);
  // The text follows the stored offset, not the track: -35 reads as -3 mm, though position 95
  // stands for -40.
  EXPECT_EQ(topText, u"-3 mm");
  EXPECT_EQ(leftText, u"12 mm");
  // The thumb was moved to position 0, which is the minimum itself.
  EXPECT_EQ(out.leftOffset, -990);
  EXPECT_EQ(out.topOffset, -40);  // position 95 of the track's steps
}

// Checks the conversions behind the two offset bars by themselves, with steps and limits the sheet
// tests do not reach.
TEST(PanelOffsets, PositionsAndTextsForAnyLimits) {
  struct Case {
    SHORT min, max, step, offset;
    LONG position;
    const char16_t* text;
  } cases[] = {
      {-990, 990, 10, -35, 95, u"-3 mm"},
      {-990, 990, 5, -35, 191, u"-3.5 mm"},
      {-990, 990, 5, 35, 205, u"3.5 mm"},
      {100, 500, 10, 300, 20, u"30 mm"},  // a positive minimum
      {100, 500, 10, 100, 0, u"10 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(GetTrackRealPosition(c.min, c.step, c.offset), c.position);
    // Expects the offset cut down to a step counted from the minimum: -35 with step 10 gives -35 -
    // (955 % 10) = -40. Subtracting the minimum first keeps the remainder from being negative; -35
    // % 10 is -5 in C++ and would lead to -30.
    EXPECT_EQ(GetTrackRealOffset(c.min, c.step, c.position), c.offset - (c.offset - c.min) % c.step);
    WCHAR text[32] = {};
    // A step of 5 brings in the half millimetre: -35 reads -3.5 mm here but -3 mm with a step of
    // 10.
    MakeOffsetString(c.min, c.max, c.step, c.offset, text, 32);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

TEST_F(DocPages, PanelDefaultAndTheModelsControls) {
  Start([](QVDEVMODE40* dm) {
    // 0x05 and the expected 0x02 share no bit, so Default has to clear two flags and set a third.
    dm->panelFlags = 0x05;
    dm->dlValue = 5;
    dm->topOffset = dm->leftOffset = 200;
  });
  QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kPanelPage), Click(QV_ID_DEFAULT), Click(IDOK)});
  EXPECT_EQ(out.panelFlags, 0x02);  // Edgefin only
  EXPECT_EQ(out.dlValue, 3);
  EXPECT_EQ(out.topOffset, 0);
  EXPECT_EQ(out.leftOffset, 0);
  EXPECT_EQ(out.mediaType, 0);

  // The KRT-T2200 has no paper type.
  Make("KRT doc", kModelT2200);
  bool paper = true, density = false;
  Run({Pick(KRT_SHEET_PAGE_LIST, kPanelPage), OnPage(kTopBar, [&](HWND page) {
         // True if either control exists, so the check below needs both to be absent.
         paper = GetDlgItem(page, kPaper) != nullptr || GetDlgItem(page, 11008) != nullptr;
         density = GetDlgItem(page, kDensity) != nullptr;
       }),
       Click(IDOK)});
  EXPECT_FALSE(paper);
  EXPECT_TRUE(density);
}

TEST_F(DocPages, APaperTypeWithDuplexAsksFirst) {
  // A KRT-4100 that takes a duplex unit, with one fitted.
  ReplaceModel([](QVMODELINFO40* m) { m->wDuplexFit = 1; });
  FitDuplexUnit();
  // A failed ASSERT inside a helper leaves only that helper; without this the cases would run with
  // no duplex unit fitted.
  if (HasFatalFailure()) return;
  const std::u16string ask = u"Duplex printing not possible with selected paper or paper type.";
  struct Case {
    int answer;
    WORD media, layoutFlags;
    WORD refresh;
  } cases[] = {{IDYES, 1, 0, QV_DOCREFRESH_LAYOUT}, {IDNO, 0, QV40L_DUPLEX, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Set anew for both answers, so each begins with duplex on and the first paper type.
    Start([](QVDEVMODE40* dm) {
      dm->mediaType = 0;
      dm->layoutFlags |= QV40L_DUPLEX;
    });
    WORD refresh = 0;
    LRESULT shown = -1;
    QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kPanelPage), Pick(kPaper, 1), Answer(c.answer),
                           OnPage(kTopBar, [&](HWND page) {
                             // Masked to the layout bit: the Layout page needs a refresh when Yes
                             // switches duplex off, and none when No leaves it alone.
                             refresh = QVPageRecord(page)->wDocRefreshBits & QV_DOCREFRESH_LAYOUT;
                             shown = SendDlgItemMessageW(page, kPaper, CB_GETCURSEL, 0, 0);
                           }),
                           Click(IDOK)});
    EXPECT_EQ(Messages(), std::vector<std::u16string>{ask});
    EXPECT_EQ(out.mediaType, c.media);
    EXPECT_EQ(out.layoutFlags & QV40L_DUPLEX, c.layoutFlags);
    EXPECT_EQ(refresh, c.refresh);
    // After No the list must go back to entry 0, although the script had picked entry 1.
    EXPECT_EQ(shown, c.media == 0 ? 0 : 1);
  }
}

}  // namespace
