// The Basic Settings page on the document sheet, as the spooler opens it:
// scripts end in the devmode the sheet hands back, the messages shown and
// what the page's controls show.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/equip_host.h"
#include "nt40/ui/tests/pages_host.h"
#include "platform/base/module.h"
#include "platform/outside/formsvc/formsvc.h"
#include "platform/spooler/drvui.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

using namespace krtui;
namespace fs = std::filesystem;

namespace {

enum : int { kPaperGroup = 10500, kForms = 10501, kPortrait = 10502, kLandscape = 10503, kCopiesGroup = 10504,
             kCopies = 10505, kCopiesSpin = 10506, kManual = 10507, kContinuous = 10508, kResGroup = 10509,
             kRes = 10510, kSourceGroup = 10511, kSource = 10512, kTrayGroup = 10513, kTray = 10514,
             kSourcePaper = 10515 };
constexpr int kOverlayPage = 6;
constexpr int kOverlayOn = 11200;
constexpr WORD kFeedManual = 0x01, kFeedContinuous = 0x02;

const std::u16string kBadCopies = u"Invalid number of copies.";
const std::u16string kAskTray =
    u"Current paper size requires Paper Tray feed, and 300dpi. Do you want to change to these settings ?";
const std::u16string kTold300 = u"Current paper size requires 300dpi. Changing Print Quality to 300dpi.";
const std::u16string kAskDuplex = u"Duplex printing not possible with selected paper or paper type.";
const std::u16string kLayoutZoom = u"Zoom On NO GOOD ! ...OK ?";
const std::u16string kNotRegistered = u"The form chosen is not registered.";

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
bool Visible(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

std::u16string Selected(HWND page, int id, bool combo) {
  const LRESULT at = SendDlgItemMessageW(page, id, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  WCHAR t[96] = {};
  if (at >= 0)
    SendDlgItemMessageW(page, id, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
  return t;
}

// A probe on the Basic page.
KrtStep OnBasic(std::function<void(HWND)> fn) { return OnPage(kForms, std::move(fn)); }

// No tentative change is left open.
KrtStep NothingTentative() {
  return OnBasic([](HWND p) {
    PQVUIDATA r = QVPageRecord(p);
    EXPECT_EQ(r->pSavedDevmode, nullptr);
    EXPECT_EQ(r->pSavedForms, nullptr);
  });
}

// A model that takes an 11 x 17 inch paper and needs the paper tray at
// 300 dpi for it (byte 77 bit 0x10).
void LongPaperModel(QVMODELINFO40* m) {
  m->wMaxWidth = 8000;
  m->wMaxLength = 12000;
  m->bFlagsB |= 0x10;
}

class BasicPage40 : public Setup40Host {
 protected:
  void TearDown() override {
    KrtRestoreResources(QVModule40());
    fs::remove_all(std::string(std::getenv("KRT_ROOT")) + "/formsvc");
    Setup40Host::TearDown();
    fs::remove_all(KrtStateDir("registry"));
  }
  void Open(const char* model, bool unit = false) {
    Make(model, model);
    name_ = model;
    if (unit) FitDuplexUnit();
  }
  // The sheet of the document request on the printer's devmode changed
  // by patch; the devmode it hands back.
  QVDEVMODE40 Run(const std::vector<KrtStep>& steps, const std::function<void(QVDEVMODE40*)>& patch = nullptr) {
    DocStart(printer_, name_, &in_, [&](QVDEVMODE40* dm) {
      if (patch) patch(dm);
    });
    return DocRun(printer_, name_, &in_, steps);
  }
  // The form table the record builds: the place of a form in it (the
  // list's order), and the first form the printer cannot take.
  int FormIndex(WORD id) {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    int at = -1;
    for (WORD k = 0; r != nullptr && k < QV40FormCount(r->pForms) && at < 0; ++k)
      if (r->pForms->Entry[k].wFormId == id) at = k;
    FreeUiData(r);
    return at;
  }
  WORD UnusableForm() {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    WORD id = 0;
    for (WORD k = 0; r != nullptr && k < QV40FormCount(r->pForms) && id == 0; ++k)
      if (r->pForms->Entry[k].wSizeFlags & QV40SIZE_OUTSIDE) id = r->pForms->Entry[k].wFormId;
    FreeUiData(r);
    return id;
  }
  // Model table id with a change (the caller's TearDown restores it).
  void PatchModel(WORD id, const std::function<void(QVMODELINFO40*)>& patch) {
    std::vector<BYTE> model = ShippedModel(id);
    ASSERT_FALSE(model.empty());
    patch(reinterpret_cast<QVMODELINFO40*>(model.data()));
    ASSERT_TRUE(UseModel(model, id));
  }
  static std::vector<std::u16string> Messages() { return MessageTexts(); }
  std::string name_;
  QVDEVMODE40 in_{};
};

// What the page shows at first, for each model and language: the forms
// in table order with the user size last, the qualities (the class ones
// left out with raster graphics), the sources, the output tray only where
// the model has a face-up tray, manual feed only on the model that has it.
TEST_F(BasicPage40, TheControlsOfEachModelInBothLanguages) {
  struct Case {
    const char* model;
    const char* lang;
    bool raster;
    std::vector<std::u16string> qualities, sources;
    bool manual, tray;
    std::u16string userSize;
  } cases[] = {
      {kModel4100, "en", false, {u"600 dpi", u"300 dpi", u"1200 dpi Class", u"600 dpi Class"},
       {u"Manual Feed", u"MP Tray", u"Auto Selection"}, false, false, u"User Defined Size..."},
      {kModelT2200, "en", true, {u"600 dpi", u"300 dpi"}, {u"MP Tray", u"Auto Selection", u"Lower Cassette1"}, true,
       true, u"User Defined Size..."},
      {kModelT2200, "es", false, {u"600 ppp", u"300 ppp", u"Clase 1200 ppp", u"Clase 600 ppp"},
       {u"Bandeja MP", u"Auto Selecci\u00F3n", u"Bandeja Inferior1"}, true, true,
       u"Tama\u00F1o definido por el usuario..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.lang);
    setenv("KRT_LANG", c.lang, 1);
    Open(c.model);
    const int a5 = FormIndex(11);
    ASSERT_GE(a5, 0);
    Run({OnBasic([&](HWND p) {
           PQVUIDATA r = QVPageRecord(p);
           const std::vector<std::u16string> forms = ListLines(p, kForms);
           ASSERT_EQ(forms.size(), QV40FormCount(r->pForms));
           EXPECT_EQ(forms.back(), c.userSize);
           EXPECT_EQ(forms[static_cast<size_t>(a5)], std::u16string(r->pForms->Entry[a5].szName));
           EXPECT_EQ(SendDlgItemMessageW(p, kForms, LB_GETCURSEL, 0, 0), a5);
           EXPECT_EQ(ListLines(p, kRes, true), c.qualities);
           EXPECT_EQ(ListLines(p, kSource, true), c.sources);
           EXPECT_EQ(Checked(p, kLandscape), true);
           EXPECT_EQ(ItemText(p, kCopies), u"12");
           EXPECT_EQ(SendDlgItemMessageW(p, kCopies, EM_GETLIMITTEXT, 0, 0), 3);
           EXPECT_EQ(Visible(p, kManual), c.manual);
           EXPECT_EQ(Visible(p, kContinuous), c.manual);
           EXPECT_EQ(GetDlgItem(p, kTray) != nullptr, c.tray);
           EXPECT_FALSE(Visible(p, kSourcePaper) && !ItemText(p, kSourcePaper).empty());
           if (c.tray) {
             EXPECT_EQ(Selected(p, kTray, true), c.lang == std::string("en") ? u"FaceDownTray" : u"Bandeja boca abajo");
           }
         }),
         Click(IDOK)},
        [&](QVDEVMODE40* dm) {
          dm->dm.dmPaperSize = 11;
          dm->dm.dmOrientation = DMORIENT_LANDSCAPE;
          dm->dm.dmCopies = 12;
          if (c.raster) dm->featureFlags |= QV40F_RASTER;
        });
  }
}

// Raster graphics chosen on the Option page takes the class qualities out
// of the list when the page is shown again.
TEST_F(BasicPage40, RasterGraphicsTakesTheClassQualitiesAway) {
  Open(kModel4100);
  constexpr int kOptionPage = 4, kGraphicMode = 10901;
  std::vector<std::u16string> before, after;
  std::u16string shown;
  const QVDEVMODE40 out = Run({OnBasic([&](HWND p) { before = ListLines(p, kRes, true); }),
                               Pick(KRT_SHEET_PAGE_LIST, kOptionPage), Pick(kGraphicMode, 1),
                               Pick(KRT_SHEET_PAGE_LIST, 0), OnBasic([&](HWND p) {
                                 after = ListLines(p, kRes, true);
                                 shown = Selected(p, kRes, true);
                               }),
                               Click(IDOK)},
                              [](QVDEVMODE40* dm) {
                                dm->featureFlags &= static_cast<WORD>(~QV40F_RASTER);
                                dm->featureFlags |= QV40F_COMPRESS | QV40F_FINESHADE;
                                dm->panelFlags |= 0x02;
                                dm->dm.dmPrintQuality = -4;
                                dm->watermarkFlags = 0;
                              });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(before.size(), 4u);
  EXPECT_EQ(after, (std::vector<std::u16string>{u"600 dpi", u"300 dpi"}));
  EXPECT_EQ(shown, u"600 dpi");
  EXPECT_NE(out.featureFlags & QV40F_RASTER, 0);
}

// Both languages run the same script over the same control ids.
TEST_F(BasicPage40, OneScriptInEachLanguage) {
  Open(kModelT2200);
  const int a5 = FormIndex(11);
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    const QVDEVMODE40 out =
        Run({Type(kCopies, u"7"), Click(kLandscape), Select(kForms, a5), Pick(kRes, 1), Pick(kSource, 0), Click(kManual),
             Click(kContinuous), Click(IDOK)});
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(out.dm.dmCopies, 7);
    EXPECT_EQ(out.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dm.dmPaperSize, 11);
    EXPECT_EQ(out.dm.dmPaperWidth, 1480);
    EXPECT_EQ(out.dm.dmPaperLength, 2100);
    EXPECT_EQ(std::u16string(out.dm.dmFormName), u"A5 148 x 210 mm");
    EXPECT_EQ(out.dm.dmPrintQuality, -3);
    EXPECT_EQ(out.dm.dmDefaultSource, 1);
    EXPECT_EQ(out.manualFeed, kFeedManual | kFeedContinuous);
  }
}

// Copies: 1 to the model's maximum is taken; anything else shows 9001 and
// the edit takes back the text it had. The edit takes three digits.
TEST_F(BasicPage40, CopiesAreRefusedOutsideTheRangeAndTheTextRestored) {
  Open(kModel4100);
  struct Case {
    std::u16string typed;
    std::u16string shown;
    SHORT copies;
    bool refused;
  } cases[] = {{u"0", u"3", 3, true}, {u"25", u"25", 25, false}, {u"1234", u"123", 123, false},
               {u"999", u"999", 999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    std::u16string shown;
    const QVDEVMODE40 out = Run({Type(kCopies, c.typed), OnBasic([&](HWND p) { shown = ItemText(p, kCopies); }),
                                 Click(IDOK)},
                                [](QVDEVMODE40* dm) { dm->dm.dmCopies = 3; });
    EXPECT_EQ(Messages(), c.refused ? std::vector<std::u16string>{kBadCopies} : std::vector<std::u16string>{});
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(out.dm.dmCopies, c.copies);
  }
  // A smaller model maximum: 60 is refused, the up-down stops at 50.
  ReplaceModel([](QVMODELINFO40* m) { m->wMaxCopies = 50; });
  LRESULT position = 0;
  const QVDEVMODE40 out = Run({Type(kCopies, u"60"), Type(kCopies, u"50"), Scroll(kCopiesSpin, SB_LINEUP),
                               OnBasic([&](HWND p) { position = SendDlgItemMessageW(p, kCopiesSpin, UDM_GETPOS, 0, 0); }),
                               Click(IDOK)},
                              [](QVDEVMODE40* dm) { dm->dm.dmCopies = 3; });
  EXPECT_EQ(Messages(), std::vector<std::u16string>{kBadCopies});
  EXPECT_EQ(LOWORD(position), 50);
  EXPECT_EQ(out.dm.dmCopies, 50);
}

// The orientation carries the page order, the open direction and the
// binding with it.
TEST_F(BasicPage40, OrientationCarriesOrderOpenDirectionAndBinding) {
  Open(kModelT2200, true);
  struct Case {
    const char* what;
    WORD kind, order, option, edge;
    std::vector<KrtStep> steps;
    SHORT orientation;
    WORD wantOrder, wantOption, wantEdge;
  } cases[] = {
      {"to landscape", 1, 4, 1, 0, {Click(kLandscape)}, DMORIENT_LANDSCAPE, 6, 2, 1},
      {"and back", 1, 4, 1, 0, {Click(kLandscape), Click(kPortrait)}, DMORIENT_PORTRAIT, 4, 0, 0},
      {"four-page orders stay", 3, 2, 1, 2, {Click(kLandscape)}, DMORIENT_LANDSCAPE, 2, 2, 1},
      {"the same radio changes nothing", 2, 4, 1, 2, {Click(kPortrait)}, DMORIENT_PORTRAIT, 4, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KrtStep> steps = c.steps;
    WORD refresh = 0;
    steps.push_back(OnBasic([&](HWND p) { refresh = QVPageRecord(p)->wDocRefreshBits; }));
    steps.push_back(Click(IDOK));
    const QVDEVMODE40 out = Run(steps, [&](QVDEVMODE40* dm) {
      dm->dm.dmOrientation = DMORIENT_PORTRAIT;
      dm->layoutFlags |= QV40L_NUP;
      dm->layoutKind = c.kind;
      dm->layoutOrder = c.order;
      dm->layoutOption = c.option;
      dm->bindingEdge = c.edge;
      dm->layoutFlags |= QV40L_DUPLEX;
      dm->dm.dmDuplex = 2;
    });
    EXPECT_EQ(out.dm.dmOrientation, c.orientation);
    EXPECT_EQ(out.layoutOrder, c.wantOrder);
    EXPECT_EQ(out.layoutOption, c.wantOption);
    EXPECT_EQ(out.bindingEdge, c.wantEdge);
    EXPECT_EQ(out.dm.dmDuplex, 2);  // long-edge flips for both
    EXPECT_EQ((refresh & QV_DOCREFRESH_LAYOUT) != 0, c.steps.size() > 1 || c.orientation == DMORIENT_LANDSCAPE);
  }
}

// The advanced document request leaves paper, orientation and copies as
// they are: their controls and Default are disabled, the others are not.
TEST_F(BasicPage40, AdvancedRequestDisablesPaperOrientationCopiesAndDefault) {
  Open(kModelT2200);
  std::u16string wide = Wide(name_);
  std::vector<BYTE> out(QV40_DEVMODE_SIZE, 0);
  KrtUiReset();
  bool probed = false;
  KrtSetScript({OnBasic([&](HWND p) {
                  probed = true;
                  for (int id = kPaperGroup; id <= kCopiesSpin; ++id) EXPECT_FALSE(Enabled(p, id)) << id;
                  EXPECT_FALSE(Enabled(p, QV_ID_DEFAULT));
                  for (int id : std::initializer_list<int>{kManual, kRes, kSource, kTray, QV_ID_VERSION}) EXPECT_TRUE(Enabled(p, id)) << id;
                }),
                Click(IDOK)});
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_, wide.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                        nullptr),
            TRUE);
  EXPECT_TRUE(probed);
  // The document request does not disable them.
  Run({OnBasic([](HWND p) {
         for (int id : std::initializer_list<int>{kForms, kPortrait, kCopies, QV_ID_DEFAULT}) EXPECT_TRUE(Enabled(p, id)) << id;
       }),
       Click(IDOK)});
}

// Continuous goes with manual feed: enabled only with it, cleared with it.
TEST_F(BasicPage40, ContinuousFollowsManualFeed) {
  Open(kModelT2200);
  struct Case {
    const char* what;
    WORD start;
    std::vector<KrtStep> steps;
    bool continuousOn;
    WORD feed;
  } cases[] = {
      {"continuous without manual feed is dropped", kFeedContinuous, {}, false, 0},
      {"manual feed on", 0, {Click(kManual)}, true, kFeedManual},
      {"then continuous", 0, {Click(kManual), Click(kContinuous)}, true, kFeedManual | kFeedContinuous},
      {"manual feed off clears both", kFeedManual | kFeedContinuous, {Click(kManual)}, false, 0},
      {"continuous off", kFeedManual | kFeedContinuous, {Click(kContinuous)}, true, kFeedManual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KrtStep> steps = c.steps;
    bool on = false, checked = true;
    steps.push_back(OnBasic([&](HWND p) {
      on = Enabled(p, kContinuous);
      checked = Checked(p, kContinuous);
    }));
    steps.push_back(Click(IDOK));
    const QVDEVMODE40 out = Run(steps, [&](QVDEVMODE40* dm) { dm->manualFeed = c.start; });
    EXPECT_EQ(on, c.continuousOn);
    EXPECT_EQ(checked, (c.feed & kFeedContinuous) != 0);
    EXPECT_EQ(out.manualFeed, c.feed);
  }
}

// A model that shows the paper the printer reports for the source (byte
// 77 bit 0x20 clear): the form's short name, "No Assignment" for paper 0,
// "No Detect" for what the printer cannot tell; nothing for automatic
// selection or without a report.
TEST_F(BasicPage40, TheSourcesPaperFollowsThePrintersReport) {
  SynthModel m;
  m.standard = {{1, 105}, {7, 107}};
  m.optional = {{2, 101}, {3, 103}};
  ASSERT_TRUE(UseModel(BuildModel(m)));
  Open(kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DEVICE);
  ASSERT_NE(r, nullptr);
  QVDEVPROPERTY p = *r->pProperty;
  WCHAR a4[33] = {};
  ASSERT_TRUE(QVGetQSM2Name(9, r->pForms, a4));
  FreeUiData(r);
  p.optSourceCount = 2;
  p.optSources[0] = 2;
  p.optSources[1] = 3;
  SetValue(QV40_REG_PROPERTY, REG_BINARY, &p, sizeof p);
  struct Case {
    const char* source;
    bool shown;
    std::u16string text;
  } cases[] = {{"MP Tray", true, a4}, {"Paper Cassette", true, u"No Assignment"},
               {"Lower Cassette2", true, u"No Detect"}, {"Auto Selection", false, u""}};
  Report rep;
  rep.papers = {9, 0, 65535};
  ASSERT_TRUE(WriteReport(name_, ReportBytes(rep)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::u16string text;
    bool shown = false;
    Run({Pick(kSource, Wide(c.source)), OnBasic([&](HWND page) {
           shown = Visible(page, kSourcePaper);
           text = ItemText(page, kSourcePaper);
         }),
         Click(IDOK)});
    EXPECT_EQ(shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(text, c.text);
    }
  }
  // Without a report nothing is shown.
  fs::remove_all(KrtStateDir("registry"));
  bool shown = true;
  Run({OnBasic([&](HWND page) { shown = Visible(page, kSourcePaper); }), Click(IDOK)},
      [](QVDEVMODE40* dm) { dm->dm.dmDefaultSource = 1; });
  EXPECT_FALSE(shown);
}

// A new paper: its size, name and fitted zoom; a paper the printer cannot
// take goes through Check Paper Settings (or 9507 with the layout on); a
// refused paper leaves the previous one. No path leaves a tentative
// change open.
TEST_F(BasicPage40, APaperIsTakenReducedOrRefused) {
  Open(kModel4100);
  const WORD unusable = UnusableForm();
  ASSERT_NE(unusable, 0);
  const int a5 = FormIndex(11), user = FormIndex(QV40_FORM_USER), bad = FormIndex(unusable);
  struct Case {
    const char* what;
    int item;
    std::vector<KrtStep> answer;
    bool layout;
    SHORT paper;
    std::u16string name;
    bool zoom;
    LONG ratio;
    std::vector<std::u16string> messages;
  } cases[] = {
      {"a usable paper", a5, {}, false, 11, u"A5 148 x 210 mm", false, 141, {}},
      {"the user size", user, {Click(IDCANCEL)}, false, QV40_FORM_USER, u"User Defined Size", false, -1, {}},
      {"reduced onto A4", bad, {Pick(QV_ID_ZOOM_PAPER, u"A4 210 x 297 mm"), Click(QV_ID_ZOOM_YES)}, false,
       static_cast<SHORT>(unusable),
       u"", true, -1, {}},
      {"reduction refused", bad, {Click(QV_ID_ZOOM_NO)}, false, 9, u"A4 210 x 297 mm", false, 100, {}},
      {"with the layout on", bad, {Answer(IDOK)}, true, 9, u"A4 210 x 297 mm", false, 100, {kLayoutZoom}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KrtStep> steps = {Select(kForms, c.item)};
    steps.insert(steps.end(), c.answer.begin(), c.answer.end());
    std::u16string selected;
    WORD refresh = 0;
    steps.push_back(NothingTentative());
    steps.push_back(OnBasic([&](HWND p) {
      selected = Selected(p, kForms, false);
      refresh = QVPageRecord(p)->wDocRefreshBits;
    }));
    steps.push_back(Click(IDOK));
    const QVDEVMODE40 out = Run(steps, [&](QVDEVMODE40* dm) {
      dm->dm.dmPaperSize = 9;
      dm->zoomPaperId = 9;
      if (c.layout) dm->layoutFlags |= QV40L_NUP;
    });
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(out.dm.dmPaperSize, c.paper);
    if (!c.name.empty()) {
      EXPECT_EQ(std::u16string(out.dm.dmFormName), c.name);
      EXPECT_EQ(selected, c.paper == QV40_FORM_USER ? c.name + u"..." : c.name);
    }
    EXPECT_EQ((out.featureFlags & QV40F_ZOOM) != 0, c.zoom);
    if (c.ratio > 0) {
      EXPECT_EQ(out.zoomX, c.ratio);
      EXPECT_EQ(out.zoomY, c.ratio);
    }
    if (c.zoom) {
      EXPECT_EQ(out.zoomPaperId, 9);
      EXPECT_EQ(std::u16string(out.zoomPaperName), u"A4 210 x 297 mm");
      EXPECT_EQ(out.paperCheckAnswer, 1);
      EXPECT_GT(out.zoomX, 0);
      EXPECT_LT(out.zoomX, 100);
      EXPECT_EQ(out.zoomX, out.zoomY);
    }
    EXPECT_EQ((refresh & QV_DOCREFRESH_LAYOUT) != 0, c.paper != 9);
  }
}

// A paper that needs the paper tray at 300 dpi asks 9502; one that cannot
// be duplexed asks 9504. Yes takes the paper with the settings it needs,
// No leaves everything as it was.
TEST_F(BasicPage40, APaperThatNeedsOtherSettingsAsksFirst) {
  PatchModel(2, LongPaperModel);
  Open(kModelT2200, true);
  const int tabloid = FormIndex(3), envelope = FormIndex(20);
  ASSERT_GE(tabloid, 0);
  ASSERT_GE(envelope, 0);
  struct Case {
    const char* what;
    int item;
    int answer;
    std::u16string message;
    SHORT paper, quality, source;
    bool duplex;
  } cases[] = {
      {"long paper, yes", tabloid, IDYES, kAskTray, 3, -3, 3, true},
      {"long paper, no", tabloid, IDNO, kAskTray, 9, -4, 1, true},
      {"no duplex, yes", envelope, IDYES, kAskDuplex, 20, -4, 1, false},
      {"no duplex, no", envelope, IDNO, kAskDuplex, 9, -4, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string quality, source, paper;
    const QVDEVMODE40 out = Run({Select(kForms, c.item), Answer(c.answer), NothingTentative(), OnBasic([&](HWND p) {
                                   quality = Selected(p, kRes, true);
                                   source = Selected(p, kSource, true);
                                   paper = Selected(p, kForms, false);
                                 }),
                                 Click(IDOK)},
                                [](QVDEVMODE40* dm) {
                                  dm->dm.dmPaperSize = 9;
                                  dm->dm.dmPrintQuality = -4;
                                  dm->dm.dmDefaultSource = 1;
                                  dm->layoutFlags |= QV40L_DUPLEX;
                                  dm->dm.dmFields |= DM_DUPLEX;
                                  dm->dm.dmDuplex = 2;
                                });
    EXPECT_EQ(Messages(), std::vector<std::u16string>{c.message});
    EXPECT_EQ(out.dm.dmPaperSize, c.paper);
    EXPECT_EQ(out.dm.dmPrintQuality, c.quality);
    EXPECT_EQ(out.dm.dmDefaultSource, c.source);
    EXPECT_EQ((out.layoutFlags & QV40L_DUPLEX) != 0, c.duplex);
    EXPECT_EQ(out.dm.dmDuplex, c.duplex ? 2 : 1);
    EXPECT_EQ(quality, c.quality == -3 ? u"300 dpi" : u"600 dpi");
    EXPECT_EQ(source, c.source == 3 ? u"Lower Cassette1" : u"MP Tray");
    EXPECT_EQ(paper, c.paper == 9 ? u"A4 210 x 297 mm" : out.dm.dmFormName);
  }
}

// Print quality and source react only to the long paper's finding, the
// one their change can cause: a duplex finding already there lets them
// change; a long paper keeps 300 dpi and its source after 9503.
TEST_F(BasicPage40, QualityAndSourceAreRefusedOnlyForTheLongPaper) {
  PatchModel(2, LongPaperModel);
  Open(kModelT2200, true);
  struct Case {
    const char* what;
    SHORT paper;
    KrtStep pick;
    std::vector<std::u16string> messages;
    SHORT quality, source;
    std::u16string shownQuality, shownSource;
  } cases[] = {
      {"source with a duplex finding", 20, Pick(kSource, u"MP Tray"), {}, -3, 1, u"300 dpi", u"MP Tray"},
      {"quality with a duplex finding", 20, Pick(kRes, u"600 dpi"), {}, -4, 3, u"600 dpi", u"Lower Cassette1"},
      {"source with a long paper", 3, Pick(kSource, u"MP Tray"), {kTold300}, -3, 3, u"300 dpi", u"Lower Cassette1"},
      {"quality with a long paper", 3, Pick(kRes, u"600 dpi"), {kTold300}, -3, 3, u"300 dpi", u"Lower Cassette1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string quality, source;
    WORD refresh = 0;
    const QVDEVMODE40 out = Run({OnBasic([&](HWND p) {
                                   // The duplex finding is there before the change; the
                                   // long paper is at 300 dpi from its tray.
                                   WORD finding = 0;
                                   EXPECT_EQ(IsPoorDevmode(QVPageRecord(p), &finding) != FALSE, c.paper != 3);
                                   EXPECT_EQ(finding, c.paper == 3 ? 0 : QV_POOR_DUPLEX);
                                 }),
                                 c.pick, OnBasic([&](HWND p) {
                                   quality = Selected(p, kRes, true);
                                   source = Selected(p, kSource, true);
                                   refresh = QVPageRecord(p)->wDocRefreshBits;
                                 }),
                                 Click(IDOK)},
                                [&](QVDEVMODE40* dm) {
                                  dm->dm.dmPaperSize = c.paper;
                                  dm->dm.dmPrintQuality = -3;
                                  dm->dm.dmDefaultSource = 3;
                                  dm->layoutFlags |= QV40L_DUPLEX;
                                  dm->dm.dmFields |= DM_DUPLEX;
                                });
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(out.dm.dmPrintQuality, c.quality);
    EXPECT_EQ(out.dm.dmDefaultSource, c.source);
    EXPECT_EQ(quality, c.shownQuality);
    EXPECT_EQ(source, c.shownSource);
    EXPECT_EQ((refresh & QV_DOCREFRESH_OPTION) != 0, c.pick.id == kRes);
  }
  // A class entry sets Fineshade and Edgefin; another entry clears
  // Fineshade only.
  const QVDEVMODE40 out = Run({Pick(kRes, u"1200 dpi Class"), OnBasic([](HWND p) {
                                 const QVDEVMODE40* dm = QVPageRecord(p)->pDevmode;
                                 EXPECT_EQ(dm->dm.dmPrintQuality, -4);
                                 EXPECT_NE(dm->featureFlags & QV40F_FINESHADE, 0);
                                 EXPECT_NE(dm->panelFlags & 0x02, 0);
                               }),
                               Pick(kRes, u"600 dpi"), Click(IDOK)},
                              [](QVDEVMODE40* dm) {
                                dm->dm.dmPaperSize = 9;
                                dm->featureFlags &= static_cast<WORD>(~QV40F_FINESHADE);
                                dm->panelFlags &= static_cast<WORD>(~0x02);
                              });
  EXPECT_EQ(out.dm.dmPrintQuality, -4);
  EXPECT_EQ(out.featureFlags & QV40F_FINESHADE, 0);
  EXPECT_NE(out.panelFlags & 0x02, 0);
}

// Default: portrait with its page order and open direction, one copy, the
// model's quality, the printer's default source and the model's paper;
// manual feed and the output tray stay.
TEST_F(BasicPage40, DefaultKeepsManualFeedAndTheOutputTray) {
  Open(kModelT2200);
  std::u16string copies, paper;
  const QVDEVMODE40 out = Run({Click(QV_ID_DEFAULT), OnBasic([&](HWND p) {
                                 copies = ItemText(p, kCopies);
                                 paper = Selected(p, kForms, false);
                                 EXPECT_TRUE(Checked(p, kPortrait));
                                 EXPECT_EQ(Selected(p, kRes, true), u"600 dpi");
                                 EXPECT_EQ(Selected(p, kSource, true), u"Auto Selection");
                               }),
                               Click(IDOK)},
                              [](QVDEVMODE40* dm) {
                                dm->dm.dmOrientation = DMORIENT_LANDSCAPE;
                                dm->dm.dmCopies = 5;
                                dm->dm.dmPrintQuality = -3;
                                dm->dm.dmDefaultSource = 3;
                                dm->dm.dmPaperSize = 11;
                                dm->layoutFlags |= QV40L_NUP;
                                dm->layoutKind = 1;
                                dm->layoutOrder = 6;
                                dm->manualFeed = kFeedManual;
                                dm->zoomPaperId = 9;
                              });
  EXPECT_EQ(out.dm.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(out.layoutOrder, 4);
  EXPECT_EQ(out.layoutOption, 0);
  EXPECT_EQ(out.dm.dmCopies, 1);
  EXPECT_EQ(copies, u"1");
  EXPECT_EQ(out.dm.dmPrintQuality, -4);
  EXPECT_EQ(out.dm.dmDefaultSource, QV40_SOURCE_AUTO);
  EXPECT_EQ(out.dm.dmPaperSize, 9);
  EXPECT_EQ(out.dm.dmPaperWidth, 2100);
  EXPECT_EQ(out.dm.dmPaperLength, 2970);
  EXPECT_EQ(std::u16string(out.dm.dmFormName), u"A4 210 x 297 mm");
  EXPECT_EQ(paper, u"A4 210 x 297 mm");
  EXPECT_EQ(out.zoomX, 100);
  EXPECT_EQ(out.manualFeed, kFeedManual);
  EXPECT_EQ(out.outputFace, in_.outputFace);
}

// At OK with overlay on, the form the service confirms gives the overlay
// data the service reports; a form it refuses keeps the sheet open on the
// page that was shown until overlay is switched off.
TEST_F(BasicPage40, ApplyConfirmsTheOverlayAndTakesItsData) {
  fs::remove_all(std::string(std::getenv("KRT_ROOT")) + "/formsvc");
  Open(kModel4100);
  const LONG form = AddOverlayForm(printer_, nullptr);
  ASSERT_GT(form, 0);
  auto overlay = [&](LONG number) {
    return [number](QVDEVMODE40* dm) {
      dm->ovlOn = 1;
      dm->ovlKind = 1;
      dm->ovlForm = number;
      dm->layoutFlags |= QV40L_OVERLAY;
    };
  };
  // What the service says of the form for this page.
  QVDEVMODE40 want{};
  DocStart(printer_, name_, &want, overlay(form));
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(QVFormSetDatas(QVModule40(), printer_, &want, r->pModel), 1);
  FreeUiData(r);
  ASSERT_NE(std::string(want.ovlFileName).find(".GVX"), std::string::npos);

  QVDEVMODE40 out = Run({Click(IDOK)}, overlay(form));
  EXPECT_TRUE(Messages().empty());
  EXPECT_STREQ(out.ovlFileName, want.ovlFileName);
  EXPECT_EQ(out.ovlFileSize, want.ovlFileSize);
  EXPECT_EQ(out.ovlMacro, want.ovlMacro);
  EXPECT_EQ(out.ovlPlacement, want.ovlPlacement);
  EXPECT_EQ(out.ovlWord636, want.ovlWord636);
  EXPECT_EQ(out.ovlResolution, want.ovlResolution);

  // Refused with the Layout page shown: it stays shown.
  bool layoutShown = false, basicShown = true;
  out = Run({Pick(KRT_SHEET_PAGE_LIST, 1), Click(IDOK), Answer(IDOK), Probe([&](HWND frame) {
               layoutShown = IsWindowVisible(PageWith(frame, 10612)) != FALSE;
               basicShown = IsWindowVisible(PageWith(frame, kForms)) != FALSE;
             }),
             Pick(KRT_SHEET_PAGE_LIST, kOverlayPage), Click(kOverlayOn), Click(IDOK)},
            overlay(form + 100));
  EXPECT_EQ(Messages(), std::vector<std::u16string>{kNotRegistered});
  EXPECT_TRUE(layoutShown);
  EXPECT_FALSE(basicShown);
  EXPECT_EQ(out.ovlOn, 0u);
}

// The user-defined size opens its dialog; OK or Cancel, the size the
// devmode then holds becomes the user form's size in 0.1 mm and the paper,
// named "User Defined Size".
TEST_F(BasicPage40, TheUserSizeComesFromItsDialog) {
  Open(kModel4100);
  const int user = FormIndex(QV40_FORM_USER);
  struct Case {
    const char* what;
    DWORD startUnit;
    std::vector<KrtStep> dialog;
    DWORD unit;
    WORD width, length;
    SHORT paperWidth, paperLength;
  } cases[] = {
      {"cancelled", 1, {Type(QV_ID_FREE_WIDTH, u"2000"), Click(IDCANCEL)}, 1, 1500, 2500, 1500, 2500},
      {"in 0.1 mm", 1, {Type(QV_ID_FREE_WIDTH, u"2100"), Type(QV_ID_FREE_LENGTH, u"2970"), Click(IDOK)}, 1, 2100, 2970,
       2100, 2970},
      {"in 0.01 inch", 0, {Type(QV_ID_FREE_WIDTH, u"850"), Type(QV_ID_FREE_LENGTH, u"1100"), Click(IDOK)}, 0, 850,
       1100, 2159, 2794},
      {"switched to 0.01 inch", 1,
       {Type(QV_ID_FREE_WIDTH, u"2100"), Click(QV_ID_FREE_INCH), Probe([](HWND d) {
          EXPECT_EQ(ItemText(d, QV_ID_FREE_WIDTH), u"827");
        }),
        Click(IDOK)},
       0, 827, 984, 2101, 2499},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KrtStep> steps = {Select(kForms, user)};
    steps.insert(steps.end(), c.dialog.begin(), c.dialog.end());
    QVFORMENTRY40 entry{};
    steps.push_back(NothingTentative());
    steps.push_back(OnBasic([&](HWND p) {
      PQVUIDATA r = QVPageRecord(p);
      entry = r->pForms->Entry[QV40FormCount(r->pForms) - 1];
    }));
    steps.push_back(Click(IDOK));
    const QVDEVMODE40 out = Run(steps, [&](QVDEVMODE40* dm) {
      dm->dm.dmPaperSize = 9;
      dm->customUnit = c.startUnit;
      dm->customWidth = c.startUnit == 1 ? 1500 : 591;
      dm->customLength = c.startUnit == 1 ? 2500 : 984;
    });
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(out.dm.dmPaperSize, QV40_FORM_USER);
    EXPECT_EQ(std::u16string(out.dm.dmFormName), u"User Defined Size");
    EXPECT_EQ(out.customUnit, c.unit);
    EXPECT_EQ(out.customWidth, c.width);
    EXPECT_EQ(out.customLength, c.length);
    EXPECT_EQ(out.dm.dmPaperWidth, c.paperWidth);
    EXPECT_EQ(out.dm.dmPaperLength, c.paperLength);
    EXPECT_EQ(entry.wFormId, QV40_FORM_USER);
    EXPECT_EQ(entry.dwWidth, static_cast<DWORD>(c.paperWidth));
    EXPECT_EQ(entry.dwLength, static_cast<DWORD>(c.paperLength));
    const DWORD area[4] = {50, 50, static_cast<DWORD>(c.paperWidth - 50), static_cast<DWORD>(c.paperLength - 50)};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(entry.rcPrint[k], area[k]) << k;
  }
}

}  // namespace
