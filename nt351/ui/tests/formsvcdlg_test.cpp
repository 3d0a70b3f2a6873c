// The forms service's own dialogs as a user meets them: the stand-in finds
// setup351 by the path the printer's driver names and asks its QVForm*
// exports about the model; a form made by a script is registered, listed
// and confirmed for real, and the document and option dialogs accept an
// overlay only as the service confirms it.
#include <cstring>

#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/paths.h"
#include "settings/formsinfo.h"
#include "settings/qvcommon.h"

namespace {

using namespace krtui;

enum : int {
  kCreateName = 101, kCreatePaper = 103, kCreateLandscape = 105, kCreateLevel = 107, kCreateFit = 108,
  kDetailsList = 201, kDetailsPage = 202, kDetailsService = 203,
  kEditList = 301, kEditName = 303,
  kServiceHelp = 9,
};
constexpr WORD kA4 = 9, kA3 = 8;

class FormSvcDialogs : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
    WCHAR wide[QV_DRIVER_CONFIG_CHARS] = {};
    ASSERT_EQ(QVGetDriverConfig(printer_, wide), TRUE);
    LPSTR ansi = QVUnicodeToMultibyte(wide);
    ASSERT_NE(ansi, nullptr);
    config_ = ansi;
    GlobalFree(ansi);
    owner_ = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
    DialogHost::TearDown();
  }
  // The page of model 1's default settings on a paper and orientation.
  PQVFORMPINFO Page(INT paper, INT orientation) {
    const WORD zoom = 100;
    return QVFormCreatePInfo(model_.model, 0, orientation, paper, paper, 0, 0, &zoom, 3, 0);
  }
  void Play(const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
  }
  void Done() {
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::StepIgnored).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
  }
  // A form made through the creation dialog with the steps given before OK.
  LONG Create(PQVFORMPINFO page, const std::vector<KrtStep>& before, WORD* level = nullptr) {
    std::vector<KrtStep> steps = before;
    steps.push_back(Click(IDOK));
    Play(steps);
    LONG handle = 0;
    WORD kind = 9, lv = 0;
    EXPECT_EQ(QVCallCreateFormDlg(printer_, owner_, page, 0, config_.c_str(), &handle, &kind, &lv), 1);
    Done();
    EXPECT_EQ(kind, 0);
    if (level) *level = lv;
    return handle;
  }
  std::vector<std::string> Registered() {
    const INT n = QVCallGetFormListNum(printer_);
    std::vector<LONG> ids(static_cast<size_t>(n > 0 ? n : 1));
    std::vector<char> names(ids.size() * QV_FORM_LIST_NAME);
    DWORD filled = 0;
    if (n > 0) QVCallGetFormList(printer_, nullptr, 0, n - 1, 0, &filled, ids.data(), names.data());
    std::vector<std::string> v;
    for (DWORD i = 0; i < filled; ++i) v.push_back(names.data() + i * QV_FORM_LIST_NAME);
    return v;
  }
  ModelBlock model_{1, {}};
  std::string config_;
  HWND owner_ = nullptr;
};

TEST_F(FormSvcDialogs, ACreatedFormIsRegisteredListedAndConfirmedForItsPage) {
  PQVFORMPINFO a4 = Page(kA4, 1), a3 = Page(kA3, 2), a3Portrait = Page(kA3, 1);
  ASSERT_TRUE(a4 && a3 && a3Portrait);
  std::vector<std::u16string> papers, levels;
  std::u16string fitA4, fitA3;
  WORD level = 0;
  const LONG handle =
      Create(a4,
             {Probe([&](HWND d) {
                papers = Items(d, kCreatePaper);
                levels = Items(d, kCreateLevel);
                fitA4 = dlgcase::Text(d, kCreateFit);
              }),
              Type(kCreateName, u"Membrete"), Pick(kCreatePaper, u"A3 297 x 420 mm"),
              Probe([&](HWND d) { fitA3 = dlgcase::Text(d, kCreateFit); }), Click(kCreateLandscape), Pick(kCreateLevel, 1),
              Click(kServiceHelp)},
             &level);
  ASSERT_GT(handle, 0);
  // The model's papers (the document's selected first), the drivers'
  // levels, the fit of the chosen paper on the document's A4 and the help
  // file, all as setup351 answers them.
  ASSERT_EQ(papers.size(), 23u);
  EXPECT_EQ(papers[0], u"A4 210 x 297 mm");
  EXPECT_EQ(papers[22], u"Definido por el Usuario...");
  EXPECT_EQ(levels, (std::vector<std::u16string>{u"1", u"2", u"3"}));
  EXPECT_EQ(fitA4, u"Fit ratio to the document's paper: 100 %");
  EXPECT_EQ(fitA3, u"Fit ratio to the document's paper: 143 %");
  const std::vector<KrtEvent> help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].text, u"setup351.HLP");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"Membrete"}));
  // Printed on the page it was made for only; creating form data anywhere.
  EXPECT_EQ(QVCallSetFormConfirm(printer_, nullptr, a3, 0, config_.c_str(), handle, 1), 1);
  EXPECT_EQ(QVCallSetFormConfirm(printer_, nullptr, a3Portrait, 0, config_.c_str(), handle, 1), 0);
  EXPECT_EQ(QVCallSetFormConfirm(printer_, nullptr, a4, 0, config_.c_str(), handle, 1), 0);
  EXPECT_EQ(QVCallSetFormConfirm(printer_, nullptr, a4, 0, config_.c_str(), handle, 2), 1);
  // Cancel registers nothing.
  Play({Type(kCreateName, u"Otro"), Click(IDCANCEL)});
  LONG none = 0;
  WORD kind = 0, lv = 0;
  EXPECT_EQ(QVCallCreateFormDlg(printer_, owner_, a4, 0, config_.c_str(), &none, &kind, &lv), 0);
  Done();
  EXPECT_EQ(none, 0);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"Membrete"}));
  for (PQVFORMPINFO p : {a4, a3, a3Portrait}) QVFormDeletePInfo(p);
}

TEST_F(FormSvcDialogs, DetailsAndEditingChooseAmongTheRegisteredForms) {
  PQVFORMPINFO a4 = Page(kA4, 1);
  ASSERT_NE(a4, nullptr);
  const LONG first = Create(a4, {Type(kCreateName, u"Primero")});
  const LONG second = Create(a4, {Type(kCreateName, u"Segundo"), Pick(kCreatePaper, u"A3 297 x 420 mm")});
  ASSERT_TRUE(first > 0 && second > first);
  // Details open on the caller's form and describe the one selected.
  std::u16string page, service, pageFirst;
  LRESULT selected = -1;
  Play({Probe([&](HWND d) {
          selected = SendDlgItemMessageW(d, kDetailsList, LB_GETCURSEL, 0, 0);
          page = dlgcase::Text(d, kDetailsPage);
          service = dlgcase::Text(d, kDetailsService);
        }),
        Select(kDetailsList, 0), Probe([&](HWND d) { pageFirst = dlgcase::Text(d, kDetailsPage); }), Click(IDOK)});
  LONG handle = second;
  EXPECT_EQ(QVCallFormDetailsDlg(printer_, owner_, a4, 0x8101, 0, config_.c_str(), "LPT1:", &handle), 1);
  Done();
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(page, u"A3 297 x 420 mm, portrait, 600 dpi, level 3");
  EXPECT_EQ(pageFirst, u"A4 210 x 297 mm, portrait, 600 dpi, level 3");
  EXPECT_EQ(service, u"ZARVO KRT-4100 Advanced: forms kept in the printer too");
  EXPECT_EQ(handle, first);
  // Cancel leaves the handle.
  Play({Select(kDetailsList, 1), Click(IDCANCEL)});
  EXPECT_EQ(QVCallFormDetailsDlg(printer_, owner_, a4, 0x8101, 0, config_.c_str(), "LPT1:", &handle), 0);
  Done();
  EXPECT_EQ(handle, first);

  // Editing renames the form chosen and hands it back.
  std::u16string shownName;
  Play({Select(kEditList, 1), Probe([&](HWND d) { shownName = dlgcase::Text(d, kEditName); }),
        Type(kEditName, u"Factura"), Click(IDOK)});
  handle = first;
  EXPECT_EQ(QVCallEntryFormEditDlg(printer_, owner_, a4, 0, config_.c_str(), &handle), 1);
  Done();
  EXPECT_EQ(shownName, u"Segundo");
  EXPECT_EQ(handle, second);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"Primero", "Factura"}));
  QVFormDeletePInfo(a4);
}

TEST_F(FormSvcDialogs, WithoutTheDriversAnswersNoDialogOpens) {
  PQVFORMPINFO a4 = Page(kA4, 1);
  ASSERT_NE(a4, nullptr);
  const LONG handle = Create(a4, {});
  LONG h = handle;
  WORD kind = 0, level = 0;
  for (const char* config : {"", "/nonexistent/setup351.dll", "rendr351.dll"}) {
    SCOPED_TRACE(config);
    Play({});
    EXPECT_EQ(QVCallCreateFormDlg(printer_, owner_, a4, 0, config, &h, &kind, &level), 0);
    EXPECT_EQ(QVCallFormDetailsDlg(printer_, owner_, a4, 0x8101, 0, config, "LPT1:", &h), 0);
    EXPECT_EQ(QVCallEntryFormEditDlg(printer_, owner_, a4, 0, config, &h), 0);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::DialogShown).empty());
    EXPECT_EQ(h, handle);
  }
  EXPECT_EQ(Registered().size(), 1u);
  QVFormDeletePInfo(a4);
}

// The settings carry an overlay form: OK is taken only when the service
// confirms it for the settings' page; a refusal is said by the service and
// the dialog stays open.
TEST_F(FormSvcDialogs, DocumentAndOptionDialogsAcceptAnOverlayOnlyAsConfirmed) {
  PQVFORMPINFO a4 = Page(kA4, 1);
  ASSERT_NE(a4, nullptr);
  const LONG handle = Create(a4, {Type(kCreateName, u"Membrete")});
  QVFormDeletePInfo(a4);
  struct Case {
    const char* name;
    UINT dialog;
    DLGPROC proc;
    SHORT orientation;
    DWORD overlay;
    LONG handle;
    std::vector<KrtStep> steps;
    INT_PTR result;
    size_t refusals;
  };
  const Case cases[] = {
      {"document, the form's page", QV_DLG_MAIN, FnMainDialog, 1, 1, handle, {Click(IDOK)}, IDOK, 0},
      {"document, another orientation", QV_DLG_MAIN, FnMainDialog, 2, 1, handle,
       {Click(IDOK), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, 1},
      {"document, an unknown form", QV_DLG_MAIN, FnMainDialog, 1, 1, handle + 7,
       {Click(IDOK), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, 1},
      {"document, overlay off", QV_DLG_MAIN, FnMainDialog, 2, 0, handle + 7, {Click(IDOK)}, IDOK, 0},
      {"option, the form's page", QV_DLG_OPTION, FnOptionDialog, 1, 1, handle, {Click(IDOK)}, IDOK, 0},
      {"option, another orientation", QV_DLG_OPTION, FnOptionDialog, 2, 1, handle,
       {Click(IDOK), Answer(IDOK), Click(IDCANCEL)}, IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model_.model);
    dm.dm.dmPaperSize = kA4;
    dm.dwZoomPaper = kA4;
    dm.dm.dmOrientation = c.orientation;
    dm.dwOverlay = c.overlay;
    dm.lOverlayHandle = c.handle;
    dm.wOverlayKind = 1;
    EXPECT_EQ(Run(c.dialog, c.proc, model_.model, &dm, c.steps), c.result);
    Done();
    const std::vector<KrtEvent> boxes = KrtUiEventsOf(KrtEventKind::MessageBox);
    EXPECT_EQ(boxes.size(), c.refusals);
    if (c.refusals && !boxes.empty() && c.handle == handle) {
      EXPECT_EQ(boxes[0].text, u"The form \"Membrete\" was made for A4 210 x 297 mm, portrait; the document is set "
                               u"up for A4 210 x 297 mm, landscape.");
    }
  }
}

}  // namespace
