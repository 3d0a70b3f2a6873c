// The Graphics page on the document sheet of the document request: what
// the user's steps leave in the devmode the sheet hands back, which
// controls the model and the raster mode leave, and the sample drawn.
#include <cstring>
#include <functional>
#include <string>

#include "nt40/ui/entry40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"
#include "platform/gdi/dc.h"
#include "platform/ui/htui.h"

using namespace krtui;

namespace {

constexpr int kHalftoning = 10700, kColorAdjust = 10701, kFineshade = 10702, kSample = 10704, kScreenBar = 10707,
              kToneBar = 10710, kHighSpeed = 10711;
constexpr int kGraphicsPage = 2;  // in the document sheet's page list

// Each control of the page: gone (x), enabled (E) or disabled (-).
std::string States(HWND page) {
  std::string s;
  for (int id : {kHalftoning, kColorAdjust, kFineshade, 10703, kSample, 10705, 10706, kScreenBar, 10708, 10709,
                 kToneBar, kHighSpeed, QV_ID_DEFAULT, QV_ID_VERSION, QV_ID_PREVIEW}) {
    HWND w = GetDlgItem(page, id);
    s += w == nullptr ? 'x' : (IsWindowEnabled(w) ? 'E' : '-');
  }
  return s;
}

// A probe on the Graphics page.
KrtStep OnPage(std::function<void(HWND)> fn) { return OnPageWith(kHalftoning, std::move(fn)); }

class Graphics40 : public Setup40Host {
 protected:
  void TearDown() override {
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  void Open(const char* model = kModel4100) {
    Make(model, model);
    name_ = Wide(model);
  }
  // The sheet of the document request, the Graphics page shown
  // first; the devmode it hands back on OK.
  LONG Run(std::vector<KrtStep> steps, std::vector<BYTE>* out, const QVDEVMODE40* in = nullptr) {
    steps.insert(steps.begin(), Pick(KRT_SHEET_PAGE_LIST, kGraphicsPage));
    KrtUiReset();
    KrtSetScript(steps);
    out->assign(QV40_DEVMODE_SIZE, 0);
    return DrvDocumentProperties(nullptr, printer_, name_.data(), reinterpret_cast<PDEVMODEW>(out->data()),
                                 reinterpret_cast<PDEVMODEW>(const_cast<QVDEVMODE40*>(in)),
                                 DM_PROMPT | DM_COPY | (in ? DM_MODIFY : 0));
  }
  // The devmode a fresh request builds, changed.
  QVDEVMODE40 Start(const std::function<void(QVDEVMODE40*)>& patch) {
    PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
    EXPECT_NE(r, nullptr);
    QVDEVMODE40 dm = *r->pDevmode;
    FreeUiData(r);
    patch(&dm);
    return dm;
  }
  static const QVDEVMODE40& Dm(const std::vector<BYTE>& v) { return *reinterpret_cast<const QVDEVMODE40*>(v.data()); }
  std::u16string name_;
};

TEST_F(Graphics40, ModelAndRasterModeDecideWhatIsLeft) {
  Open();
  // Halftoning on: the Fineshade group off, the colour adjustment on.
  const char* halftoning = "EEE--------EEEE";
  const char* fineshade = "E-EEEEEEEEEEEEE";
  std::string start, chosen, back, rasterShown, rasterBack;
  std::vector<BYTE> out;
  ASSERT_EQ(Run({OnPage([&](HWND p) { start = States(p); }), Click(kFineshade),
                 OnPage([&](HWND p) { chosen = States(p); }), Click(kHalftoning),
                 OnPage([&](HWND p) { back = States(p); }),
                 // What the Option page does when it turns raster mode on.
                 OnPage([](HWND p) {
                   PQVUIDATA r = QVPageRecord(p);
                   r->pDevmode->featureFlags |= QV40F_RASTER | QV40F_FINESHADE;
                   r->wDocRefreshBits |= 0x10;
                 }),
                 Pick(KRT_SHEET_PAGE_LIST, 0), Pick(KRT_SHEET_PAGE_LIST, kGraphicsPage),
                 OnPage([&](HWND p) {
                   rasterShown = States(p);
                   EXPECT_EQ(IsDlgButtonChecked(p, kFineshade), BST_CHECKED);
                   EXPECT_EQ(QVPageRecord(p)->wDocRefreshBits & 0x10, 0);
                 }),
                 Click(kHalftoning), Click(IDOK)},
                &out),
            IDOK);
  EXPECT_EQ(start, halftoning);
  EXPECT_EQ(chosen, fineshade);
  EXPECT_EQ(back, halftoning);
  EXPECT_EQ(rasterShown, "-------------EE");
  // The disabled radio took no click.
  EXPECT_NE(Dm(out).featureFlags & QV40F_FINESHADE, 0);

  // Fewer than six halftone levels: no Fineshade, no high-speed output, no
  // Default.
  ReplaceModel([](QVMODELINFO40* m) { m->wHalftoneLevels = 5; });
  ASSERT_EQ(Run({OnPage([&](HWND p) { start = States(p); }), Click(IDOK)}, &out), IDOK);
  EXPECT_EQ(start, "EExxxxxxxxxxxEE");
}

TEST_F(Graphics40, TheSampleIsTheImageOfBothLevels) {
  Open();
  struct Case {
    WORD screen, tone;
    int image;
  } cases[] = {{4, 5, 19}, {1, 1, 0}, {2, 3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    int drawn = -1;
    long matched = 0, differ = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(Run({Click(kFineshade), Scroll(kScreenBar, TB_THUMBPOSITION, 5 - c.screen),
                   Scroll(kToneBar, TB_THUMBPOSITION, c.tone), OnPage([&](HWND p) {
                     ASSERT_FALSE(KrtImageDraws().empty());
                     const KrtImageDraw d = KrtImageDraws().back();
                     drawn = d.index;
                     // The list's pixels are the sample bitmap's inside its
                     // mask's 4-pixel border.
                     HBITMAP want = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(30013 + c.image));
                     ASSERT_NE(want, nullptr);
                     HBITMAP shown = KrtWindowBitmap(GetDlgItem(p, kSample));
                     for (int y = 4; y < 124; ++y)
                       for (int x = 4; x < 124; ++x)
                         ++(KrtBitmapColor(shown, d.x + x, d.y + y) == KrtBitmapColor(want, x, y) ? matched : differ);
                     DeleteObject(want);
                   }),
                   Click(IDOK)},
                  &out),
              IDOK);
    EXPECT_EQ(drawn, c.image);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(matched, 120 * 120);
    EXPECT_EQ(Dm(out).enhHalftoneA, c.screen);
    EXPECT_EQ(Dm(out).enhHalftoneB, c.tone);
    EXPECT_NE(Dm(out).featureFlags & QV40F_FINESHADE, 0);
  }
  // Samples differ from one another.
  HBITMAP a = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(30013));
  HBITMAP b = LoadBitmapW(QVModule40(), MAKEINTRESOURCEW(30014));
  int same = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) same += KrtBitmapColor(a, x, y) == KrtBitmapColor(b, x, y);
  EXPECT_LT(same, 128 * 128);
  DeleteObject(a);
  DeleteObject(b);
}

TEST_F(Graphics40, DefaultLeavesTheColourAdjustmentAndSetsTheModelsSwitches) {
  for (const char* model : {kModel4100, kModelT2200}) {
    SCOPED_TRACE(model);
    Open(model);
    const QVDEVMODE40 in = Start([](QVDEVMODE40* dm) {
      dm->featureFlags = static_cast<WORD>((dm->featureFlags | QV40F_FINESHADE) & ~QV40F_HIGHSPEED);
      dm->enhHalftoneA = 4;
      dm->enhHalftoneB = 5;
      dm->colorAdjust.caContrast = 40;
    });
    bool checked = false, adjustOn = false;
    LRESULT screenPos = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(Run({Click(QV_ID_DEFAULT), OnPage([&](HWND p) {
                     checked = IsDlgButtonChecked(p, kHighSpeed) == BST_CHECKED;
                     adjustOn = IsWindowEnabled(GetDlgItem(p, kColorAdjust)) != FALSE;
                     screenPos = SendDlgItemMessageW(p, kScreenBar, TBM_GETPOS, 0, 0);
                   }),
                   Click(IDOK)},
                  &out, &in),
              IDOK);
    const QVDEVMODE40& dm = Dm(out);
    EXPECT_EQ(dm.featureFlags & QV40F_FINESHADE, 0);
    EXPECT_NE(dm.featureFlags & QV40F_HIGHSPEED, 0);
    EXPECT_EQ(dm.enhHalftoneA, 2);
    EXPECT_EQ(dm.enhHalftoneB, 3);
    EXPECT_EQ(dm.colorAdjust.caContrast, 40);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(adjustOn);
    EXPECT_EQ(screenPos, 3);
    // The check toggles the switch.
    ASSERT_EQ(Run({Click(kHighSpeed), Click(IDOK)}, &out, &in), IDOK);
    EXPECT_NE(Dm(out).featureFlags & QV40F_HIGHSPEED, 0);
  }
}

TEST_F(Graphics40, AColourAdjustmentEditLandsInTheDevmode) {
  Open();
  std::vector<BYTE> before;
  ASSERT_EQ(Run({Click(IDOK)}, &before), IDOK);
  std::vector<BYTE> out;
  ASSERT_EQ(Run({Click(kColorAdjust), Type(KRT_HTUI_FIELD(KRT_HTUI_CA_BRIGHTNESS), u"-25"), Click(IDOK), Click(IDOK)},
                &out),
            IDOK);
  std::vector<BYTE> want = before;
  const SHORT brightness = -25;
  std::memcpy(want.data() + 248 + offsetof(COLORADJUSTMENT, caBrightness), &brightness, sizeof brightness);
  EXPECT_EQ(out, want);
  // Cancel in the colour dialog keeps the block.
  ASSERT_EQ(Run({Click(kColorAdjust), Type(KRT_HTUI_FIELD(KRT_HTUI_CA_CONTRAST), u"9"), Click(IDCANCEL), Click(IDOK)},
                &out),
            IDOK);
  EXPECT_EQ(out, before);
}

}  // namespace
