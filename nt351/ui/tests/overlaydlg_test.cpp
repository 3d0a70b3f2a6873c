// The overlay dialog against the forms service stand-in: the registered
// forms and the one selected, the kind radios and the buttons they allow,
// a form created through the service's dialog, OK only as the service
// confirms it, and the option dialog taking the handle back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "settings/formsinfo.h"
#include "settings/qvcommon.h"

namespace {

using namespace krtui;
using namespace dlgcase;

// Ids of the overlay dialog's controls. kServiceName is the exception: it is the name field in the
// forms service's own creation dialog.
enum : int {
  kForms = 11401, kPrint = 11402, kCreateData = 11403, kPreviewData = 11404, kDetails = 11405, kSet = 11406,
  kEdit = 11407, kHelp = 10002,
  kServiceName = 101,  // the service's creation dialog
};
constexpr WORD kA4 = 9;

class OverlayDialog : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    // Deletes the service's index of forms before each test, so the lists hold just what the test
    // registers and the positions 0 and 1 are predictable.
    std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
    WCHAR wide[QV_DRIVER_CONFIG_CHARS] = {};
    ASSERT_TRUE(QVGetDriverConfig(printer_, wide));
    LPSTR ansi = QVUnicodeToMultibyte(wide);
    ASSERT_NE(ansi, nullptr);
    // The converted string belongs to the caller: it is copied into config_ first and then
    // released with GlobalFree.
    config_ = ansi;
    GlobalFree(ansi);
    dm_ = Default(model_.model);
    // Paper, zoom paper and orientation describe the same A4 portrait page that Register uses. The
    // service refuses a form whose page does not match, so the two must be changed together.
    dm_.dm.dmPaperSize = kA4;
    dm_.dwZoomPaper = kA4;
    dm_.dm.dmOrientation = 1;
    dm_.dwOverlay = 1;
    dm_.wOverlayKind = 1;
    owner_ = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    // The window is missing if SetUp stopped at an earlier assertion.
    if (owner_) DestroyWindow(owner_);
    DialogHost::TearDown();
  }
  // A form registered through the service's creation dialog for A4 portrait.
  LONG Register(const char16_t* name) {
    const WORD zoom = 100;
    // The page description is owned here and must outlive the service call, so it is deleted only
    // after the creation dialog has closed.
    PQVFORMPINFO page = QVFormCreatePInfo(model_.model, 0, 1, kA4, kA4, 0, 0, &zoom, 3, 0);
    KrtUiReset();
    // The script must be in place before the call below, which runs the creation dialog and does
    // not return until it is closed.
    KrtSetScript({Type(kServiceName, name), Click(IDOK)});
    LONG handle = 0;
    WORD kind = 0, level = 0;
    EXPECT_EQ(QVCallCreateFormDlg(printer_, owner_, page, 0, config_.c_str(), &handle, &kind, &level), 1);
    QVFormDeletePInfo(page);
    return handle;
  }
  // Plays a script on dm_ and checks that it ran to its end. Steps left over mean the dialog
  // closed too early, which the result alone might not reveal.
  INT_PTR Play(const std::vector<KrtStep>& steps) {
    const INT_PTR r = Run(QV_DLG_OVERLAY, FnOverlayDialog, model_.model, &dm_, steps);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    return r;
  }
  ModelBlock model_{1, {}};
  // Shared by the Play calls within one test: a second call starts from the record as the first
  // one left it.
  QVDEVMODE351 dm_{};
  std::string config_;
  HWND owner_ = nullptr;
};

TEST_F(OverlayDialog, ListsTheFormsAndSelectsTheSettingsOne) {
  // The order of registration fixes the list positions: Membrete is 0 and Factura is 1.
  const LONG first = Register(u"Membrete"), second = Register(u"Factura");
  struct Case {
    const char* name;
    LONG handle;
    int selected;
  };
  // A handle of no registered form shows the first, and stays until a pick.
  const Case cases[] = {{"second", second, 1}, {"unknown", second + 9, 0}, {"negative", -4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm_.lOverlayHandle = c.handle;
    EXPECT_EQ(Play({Probe([&](HWND d) {
                      EXPECT_EQ(Items(d, kForms), (std::vector<std::u16string>{u"Membrete", u"Factura"}));
                      EXPECT_EQ(Selected(d, kForms), c.selected);
                      // The preview item is absent from the dialog altogether, not merely
                      // disabled.
                      EXPECT_EQ(GetDlgItem(d, kPreviewData), nullptr);
                      EXPECT_TRUE(On(d, kPrint));
                      EXPECT_TRUE(Enabled(d, kDetails));
                      EXPECT_FALSE(Enabled(d, kSet));
                      EXPECT_TRUE(Enabled(d, kEdit));
                    }),
                    Click(IDCANCEL)}),
              IDCANCEL);
    // Showing the first form for an unknown handle must not write that form's handle into the
    // record.
    EXPECT_EQ(dm_.lOverlayHandle, c.handle);
  }
  dm_.lOverlayHandle = second + 9;
  // The first form is already shown, so the script moves to the second and back to make a real
  // pick; only then does the unknown handle give way to the first form's.
  EXPECT_EQ(Play({Pick(kForms, 1), Pick(kForms, 0), Click(IDOK)}), IDOK);
  EXPECT_EQ(dm_.lOverlayHandle, first);
  // The service's details dialog (on a port of a name it takes) picks
  // another form: the list follows.
  ASSERT_TRUE(KrtCreatePrinter(kPrinter4100, kPrinter4100, "file:output/job.prn"));
  Open(true);
  // 201 is the list in the service's details dialog. The first OK closes that dialog and the
  // second closes the overlay dialog, which must by then have moved from the first form to the
  // second.
  EXPECT_EQ(Play({Click(kDetails), Select(201, 1), Click(IDOK),
                  Probe([](HWND d) { EXPECT_EQ(Selected(d, kForms), 1); }), Click(IDOK)}),
            IDOK);
  EXPECT_EQ(dm_.lOverlayHandle, second);
}

TEST_F(OverlayDialog, CreatingFormDataSwitchesTheButtonsAndSetRegistersAForm) {
  const LONG first = Register(u"Membrete");
  dm_.lOverlayHandle = first;
  // Walks through both radio states in one run: creating data enables Set and disables Details,
  // and going back to printing reverses this. The closing click on kCreateData is what leaves kind
  // 2 in the record on OK.
  EXPECT_EQ(Play({Click(kCreateData),
                  Probe([](HWND d) {
                    EXPECT_FALSE(Enabled(d, kDetails));
                    EXPECT_TRUE(Enabled(d, kSet));
                    EXPECT_EQ(RecordOf(d)->pdm->wOverlayKind, 2);
                  }),
                  // The service's creation dialog; its new form is listed and selected.
                  Click(kSet), Type(kServiceName, u"Nuevo"), Click(IDOK),
                  Probe([&](HWND d) {
                    EXPECT_EQ(Items(d, kForms), (std::vector<std::u16string>{u"Membrete", u"Nuevo"}));
                    EXPECT_EQ(Selected(d, kForms), 1);
                    // The new form's handle is in the record as soon as the creation dialog
                    // closes, before OK is clicked here.
                    EXPECT_NE(RecordOf(d)->pdm->lOverlayHandle, first);
                  }),
                  // A cancelled creation changes nothing.
                  Click(kSet), Click(IDCANCEL),
                  Probe([](HWND d) { EXPECT_EQ(Items(d, kForms).size(), 2u); }), Click(kPrint),
                  Probe([](HWND d) {
                    EXPECT_TRUE(Enabled(d, kDetails));
                    EXPECT_FALSE(Enabled(d, kSet));
                  }),
                  Click(kCreateData), Click(IDOK)}),
            IDOK);
  EXPECT_EQ(dm_.wOverlayKind, 2);
  EXPECT_EQ(dm_.wOverlayFileKind, 0);
  EXPECT_EQ(dm_.wFormLevel, 3);  // the service's level for the page
  // A form registered later gets a higher handle, and the cancelled creation in between must not
  // have put the old one back.
  EXPECT_GT(dm_.lOverlayHandle, first);
}

TEST_F(OverlayDialog, OkOnlyWhenTheServiceConfirmsTheForm) {
  dm_.lOverlayHandle = Register(u"Membrete");
  // The form was registered for portrait, orientation 1, so the service does not confirm it for
  // this page.
  dm_.dm.dmOrientation = 2;  // not the form's page
  // The refused OK shows one message and leaves the dialog open; otherwise the Help and Cancel
  // steps would have no window to act on.
  EXPECT_EQ(Play({Click(IDOK), Answer(IDOK), Click(kHelp), Click(IDCANCEL)}), IDCANCEL);
  EXPECT_EQ(KrtUiEventsOf(KrtEventKind::MessageBox).size(), 1u);
  const std::vector<KrtEvent> help = KrtUiEventsOf(KrtEventKind::Help);
  ASSERT_GE(help.size(), 1u);
  EXPECT_EQ(help[0].result, 107);
  dm_.dm.dmOrientation = 1;
  EXPECT_EQ(Play({Click(IDOK)}), IDOK);
}

TEST_F(OverlayDialog, WithoutTheServiceOnlyPrintingIsOffered) {
  // Starts with kind 2, so that the fall back to 1 when the service is absent can be seen.
  dm_.wOverlayKind = 2;
  // The current driver directory is read before the variable is changed, so that the last line of
  // the test can restore it.
  const std::string drivers = KrtDriverDir(), empty = KrtStateDir("no-formsvc");
  // Removes the service's library from the substitute directory, in case one is there, so that
  // loading it has to fail.
  std::filesystem::remove(empty + "/libsetup351.so");
  setenv("KRT_DRIVER_DIR", empty.c_str(), 1);
  EXPECT_EQ(Play({Probe([](HWND d) {
                    for (int id : {kPrint, kCreateData, kSet, kEdit}) EXPECT_FALSE(Enabled(d, id)) << id;
                    EXPECT_TRUE(Enabled(d, kDetails));
                    // Neither radio is checked and both are disabled, although the record itself
                    // has been set to kind 1.
                    EXPECT_FALSE(On(d, kPrint));
                    EXPECT_FALSE(On(d, kCreateData));
                    EXPECT_EQ(RecordOf(d)->pdm->wOverlayKind, 1);
                  }),
                  Click(IDCANCEL)}),
            IDCANCEL);
  setenv("KRT_DRIVER_DIR", drivers.c_str(), 1);
}

// From the option dialog: OK there takes the form chosen back.
TEST_F(OverlayDialog, OptionDialogTakesTheChosenFormBack) {
  const LONG first = Register(u"Membrete"), second = Register(u"Factura");
  dm_.lOverlayHandle = first;
  // 10818 opens the overlay dialog from the option dialog. The first OK closes the overlay dialog
  // and hands the form back; the second closes the option dialog.
  EXPECT_EQ(Run(QV_DLG_OPTION, FnOptionDialog, model_.model, &dm_,
                {Click(10818), Pick(kForms, 1), Click(IDOK), Click(IDOK)}),
            IDOK);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
  EXPECT_EQ(dm_.lOverlayHandle, second);
  EXPECT_EQ(dm_.wOverlayKind, 1);
}

}  // namespace
