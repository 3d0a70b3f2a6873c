// The Overlay page on the document sheet, as the spooler opens it, with
// forms registered in the forms-service stand-in: scripts end in the
// devmode the sheet hands back and the messages shown.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/pages_host.h"
#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/outside/formsvc/formsvc.h"
#include "platform/spooler/drvui.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"

using namespace krtui;
namespace fs = std::filesystem;

namespace {

constexpr int kOverlayPage = 6, kBasicPage = 0;
enum : int { kOn = 11200, kGroup = 11201, kLabel = 11202, kForms = 11203, kPrint = 11204, kCreate = 11205,
             kDetails = 11206, kSet = 11207, kEdit = 11208 };

const std::u16string kNotRegistered = u"The form chosen is not registered.";

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

std::u16string Selected(HWND page) {
  const LRESULT at = SendDlgItemMessageW(page, kForms, CB_GETCURSEL, 0, 0);
  WCHAR t[64] = {};
  if (at >= 0) SendDlgItemMessageW(page, kForms, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
  return t;
}

class OverlayPage40 : public Setup40Host {
 protected:
  void SetUp() override {
    Setup40Host::SetUp();
    fs::remove_all(std::string(std::getenv("KRT_ROOT")) + "/formsvc");
    drivers_ = std::getenv("KRT_DRIVER_DIR");
    MakePrinter(nullptr);
  }
  // The printer (the service's Details dialog needs a port) and its
  // default devmode as the caller's.
  void MakePrinter(const char* port) {
    Make("KRT overlay", kModel4100, true, port);
    std::u16string name = Wide("KRT overlay");
    ASSERT_EQ(DrvDocumentProperties(nullptr, printer_, name.data(), reinterpret_cast<PDEVMODEW>(&in_), nullptr,
                                    DM_COPY),
              IDOK);
  }
  void TearDown() override {
    setenv("KRT_DRIVER_DIR", drivers_.c_str(), 1);
    if (!other_.empty()) fs::remove_all(other_);
    fs::remove_all(std::string(std::getenv("KRT_ROOT")) + "/formsvc");
    KrtRestoreResources(QVModule40());
    Setup40Host::TearDown();
  }
  // A form registered for the page of the caller's devmode; its number.
  LONG AddForm() { return AddOverlayForm(printer_, &in_); }
  // The driver directory without the forms service.
  void RemoveFormService() {
    other_ = std::string(std::getenv("KRT_ROOT")) + "/drivers-noformsvc";
    fs::create_directories(other_ + "/2");
    for (const fs::directory_entry& e : fs::directory_iterator(drivers_)) {
      if (e.path().filename() == "libformsvc.so" || e.path().filename() == "2") continue;
      std::error_code ec;
      fs::create_symlink(e.path(), other_ + "/" + e.path().filename().string(), ec);
      fs::create_symlink(e.path(), other_ + "/2/" + e.path().filename().string(), ec);
    }
    setenv("KRT_DRIVER_DIR", other_.c_str(), 1);
  }
  QVDEVMODE40 Run(const std::vector<KrtStep>& steps) { return RunDocumentSheet("KRT overlay", &in_, steps); }
  static std::vector<std::u16string> Messages() { return MessagesShown(); }
  // A probe that the overlay page is the one displayed.
  static KrtStep OverlayShown(bool shown) {
    return Probe([shown](HWND frame) {
      HWND page = PageWith(frame, kOn);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(IsWindowVisible(page) != FALSE, shown);
    });
  }
  QVDEVMODE40 in_{};
  std::string drivers_, other_;
};

// In both languages: overlay off leaves only the check box enabled;
// ticking it presses the stored mode's radio; the radios drive Details and
// Set; a stored form no longer listed selects the first; the form picked
// is confirmed on leaving the page and written at OK.
TEST_F(OverlayPage40, SwitchModesAndFormInBothLanguages) {
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    const LONG first = AddForm(), second = AddForm();
    in_.ovlOn = 0;
    in_.ovlKind = 2;
    in_.ovlForm = second + 100;
    in_.layoutFlags &= static_cast<WORD>(~QV40L_OVERLAY);
    const QVDEVMODE40 out = Run(
        {Pick(KRT_SHEET_PAGE_LIST, kOverlayPage), OnPageWith(kOn, [&](HWND page) {
           WCHAR caption[64] = {};
           GetDlgItemTextW(page, kOn, caption, 64);
           EXPECT_EQ(std::u16string(caption), std::string(lang) == "en" ? u"Form &Overlay" : u"&Superposición de formularios");
           EXPECT_TRUE(Enabled(page, kOn));
           for (int id : {kGroup, kLabel, kForms, kPrint, kCreate, kDetails, kSet, kEdit})
             EXPECT_FALSE(Enabled(page, id)) << id;
           EXPECT_EQ(SendDlgItemMessageW(page, kForms, CB_GETCOUNT, 0, 0), 2);
           EXPECT_EQ(Selected(page), u"Form " + std::u16string(Wide(std::to_string(first))));
         }),
         Click(kOn), OnPageWith(kOn, [&](HWND page) {
           for (int id : {kGroup, kLabel, kForms, kCreate, kPrint, kSet, kEdit}) EXPECT_TRUE(Enabled(page, id)) << id;
           EXPECT_TRUE(Checked(page, kCreate));
           EXPECT_FALSE(Checked(page, kPrint));
           EXPECT_FALSE(Enabled(page, kDetails));
         }),
         Click(kPrint), OnPageWith(kOn, [&](HWND page) {
           EXPECT_TRUE(Checked(page, kPrint));
           EXPECT_FALSE(Checked(page, kCreate));
           EXPECT_TRUE(Enabled(page, kDetails));
           EXPECT_FALSE(Enabled(page, kSet));
         }),
         Click(kPrint), Pick(kForms, 1), Pick(KRT_SHEET_PAGE_LIST, kBasicPage), OverlayShown(false), Click(IDOK)});
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(out.ovlOn, 1u);
    EXPECT_EQ(out.layoutFlags & QV40L_OVERLAY, QV40L_OVERLAY);
    EXPECT_EQ(out.ovlKind, 1);
    EXPECT_EQ(out.ovlForm, second);
    fs::remove_all(std::string(std::getenv("KRT_ROOT")) + "/formsvc");
  }
}

// A form the service refuses keeps the page, on leaving it and at OK, with
// the service's message each time, until overlay is switched off.
TEST_F(OverlayPage40, ARefusedFormKeepsThePage) {
  const LONG form = AddForm();
  in_.ovlOn = 1;
  in_.ovlKind = 1;
  in_.ovlForm = form + 100;
  in_.layoutFlags |= QV40L_OVERLAY;
  const QVDEVMODE40 out =
      Run({Pick(KRT_SHEET_PAGE_LIST, kOverlayPage), Pick(KRT_SHEET_PAGE_LIST, kBasicPage), Answer(IDOK),
           OverlayShown(true), Click(IDOK), Answer(IDOK), OverlayShown(true), Click(kOn), Click(IDOK)});
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{kNotRegistered, kNotRegistered}));
  EXPECT_EQ(out.ovlOn, 0u);
  EXPECT_EQ(out.layoutFlags & QV40L_OVERLAY, 0);
}

// Without the forms service the list is empty and nothing confirms the
// form: the sheet stays open until overlay is switched off.
TEST_F(OverlayPage40, WithoutTheFormServiceOnlyOverlayOffCloses) {
  in_.ovlOn = 1;
  in_.ovlKind = 1;
  in_.ovlForm = 1;
  in_.layoutFlags |= QV40L_OVERLAY;
  RemoveFormService();
  const QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kOverlayPage), OnPageWith(kOn, [](HWND page) {
                                 EXPECT_EQ(SendDlgItemMessageW(page, kForms, CB_GETCOUNT, 0, 0), 0);
                               }),
                               Click(kDetails), Click(IDOK), OverlayShown(true), Click(IDOK), Click(kOn),
                               Click(IDOK)});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(out.ovlOn, 0u);
}

// Default switches overlay off and resets the overlay data, keeping the
// layout word's overlay bit; the command level becomes the model's last,
// or stays as it was when the model's list lies past its data.
TEST_F(OverlayPage40, DefaultResetsTheOverlayData) {
  const struct {
    const char* what;
    WORD listIndex;  // 0: the model's own
    WORD level;
  } cases[] = {{"the model's list", 0, 3}, {"no list", 0xFFF0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.listIndex) ReplaceModel([&c](QVMODELINFO40* m) { m->wCmdLevelIndex = c.listIndex; });
    in_.ovlOn = 1;
    in_.ovlForm = AddForm();
    in_.ovlKind = 2;
    in_.ovlCreateKind = 1;
    in_.commandLevel = 1;
    std::snprintf(in_.ovlFileName, sizeof in_.ovlFileName, "C:\\forms\\a.GVX");
    in_.ovlMacro = 7;
    in_.ovlPlacement = 1;
    in_.ovlWord636 = 5;
    in_.ovlResolution = 600;
    in_.layoutFlags |= QV40L_OVERLAY;
    const QVDEVMODE40 out = Run({Pick(KRT_SHEET_PAGE_LIST, kOverlayPage), Click(QV_ID_DEFAULT),
                                 OnPageWith(kOn, [](HWND page) {
                                   EXPECT_FALSE(Checked(page, kOn));
                                   EXPECT_TRUE(Checked(page, kPrint));
                                   EXPECT_FALSE(Enabled(page, kForms));
                                 }),
                                 Click(IDOK)});
    EXPECT_EQ(out.ovlOn, 0u);
    EXPECT_EQ(out.ovlForm, 0);
    EXPECT_EQ(out.ovlKind, 1);
    EXPECT_EQ(out.ovlCreateKind, 0);
    EXPECT_EQ(out.commandLevel, c.level);
    EXPECT_STREQ(out.ovlFileName, "");
    EXPECT_EQ(out.ovlMacro, 0xFFFF);
    EXPECT_EQ(out.ovlPlacement, 2);
    EXPECT_EQ(out.ovlWord636, 0);
    EXPECT_EQ(out.ovlResolution, 0);
    EXPECT_EQ(out.layoutFlags & QV40L_OVERLAY, QV40L_OVERLAY);
  }
}

// The service's own dialogs opened from the page: each starts from the
// page's form and page description, and what it ends with is listed and
// selected on the page and taken into the devmode.
TEST_F(OverlayPage40, TheServiceDialogsWorkOnThePagesFormAndPage) {
  enum : int { kNewName = 101, kNewPaper = 103, kNewPortrait = 104, kNewLandscape = 105,  // Create
               kDetailList = 201, kDetailPage = 202,                                       // Details
               kEditList = 301, kEditName = 303, kEditPage = 304 };                       // Edit
  MakePrinter("file:output/job.prn");
  const LONG first = AddForm();  // made for the portrait page
  const std::u16string firstName = u"Form " + Wide(std::to_string(first));
  in_.dm.dmOrientation = 2;
  in_.ovlOn = 1;
  in_.ovlKind = 2;
  in_.ovlForm = first;
  in_.layoutFlags |= QV40L_OVERLAY;
  auto text = [](HWND d, int id) {
    WCHAR t[128] = {};
    GetDlgItemTextW(d, id, t, 128);
    return std::u16string(t);
  };
  auto listText = [](HWND d, int id) {
    const LRESULT at = SendDlgItemMessageW(d, id, LB_GETCURSEL, 0, 0);
    WCHAR t[64] = {};
    if (at >= 0) SendDlgItemMessageW(d, id, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
    return std::u16string(t);
  };
  auto formsOnPage = [](std::vector<std::u16string> want, std::u16string selected) {
    return OnPageWith(kOn, [want, selected](HWND page) {
      EXPECT_EQ(ListLines(page, kForms, true), want);
      EXPECT_EQ(Selected(page), selected);
    });
  };
  const WORD paper = static_cast<WORD>(in_.dm.dmPaperSize);
  const QVDEVMODE40 out = Run({
      Pick(KRT_SHEET_PAGE_LIST, kOverlayPage),
      // Create: offered for the page's paper, landscape.
      Click(kSet), Probe([&](HWND d) {
        const LRESULT at = SendDlgItemMessageW(d, kNewPaper, CB_GETCURSEL, 0, 0);
        EXPECT_EQ(SendDlgItemMessageW(d, kNewPaper, CB_GETITEMDATA, static_cast<WPARAM>(at), 0), paper);
        EXPECT_EQ(IsDlgButtonChecked(d, kNewLandscape), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, kNewPortrait), BST_UNCHECKED);
      }),
      Type(kNewName, u"Letterhead"), Click(IDOK), formsOnPage({firstName, u"Letterhead"}, u"Letterhead"),
      // Edit: opens on the page's form, made for a landscape page; renamed.
      Click(kPrint), Click(kEdit), Probe([&](HWND d) {
        EXPECT_EQ(listText(d, kEditList), u"Letterhead");
        EXPECT_NE(text(d, kEditPage).find(u"landscape"), std::u16string::npos) << KrtWideToUtf8(text(d, kEditPage));
      }),
      Type(kEditName, u"Invoice"), Click(IDOK), formsOnPage({firstName, u"Invoice"}, u"Invoice"),
      // A cancelled dialog changes nothing.
      Click(kEdit), Click(IDCANCEL), formsOnPage({firstName, u"Invoice"}, u"Invoice"),
      // Details: opens on the page's form; the first one picked.
      Click(kDetails), Probe([&](HWND d) {
        EXPECT_EQ(listText(d, kDetailList), u"Invoice");
        EXPECT_NE(text(d, kDetailPage).find(u"landscape"), std::u16string::npos) << KrtWideToUtf8(text(d, kDetailPage));
      }),
      Select(kDetailList, 0), Click(IDOK), formsOnPage({firstName, u"Invoice"}, firstName),
      // The first form was made for portrait: the service refuses it at OK;
      // the one created for this page is accepted.
      Click(IDOK), Answer(IDOK), OverlayShown(true), Pick(kForms, 1), Click(IDOK)});
  const std::vector<std::u16string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(u"The form \"" + firstName + u"\" was made for", 0), 0u) << KrtWideToUtf8(shown[0]);
  EXPECT_GT(out.ovlForm, first);
  EXPECT_EQ(out.ovlKind, 1);
  EXPECT_EQ(out.ovlCreateKind, 0);
  EXPECT_EQ(out.commandLevel, 3);
  EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
}

// A model without overlay hides the page's own controls.
TEST_F(OverlayPage40, AModelWithoutOverlayHidesTheControls) {
  ReplaceModel([](QVMODELINFO40* m) {
    m->bFlagsA &= static_cast<BYTE>(~(QV40A_LAYOUT0_B | QV40A_OVERLAY | QV40A_LAYOUT0_A));
  });
  in_.ovlOn = 0;
  Run({Pick(KRT_SHEET_PAGE_LIST, kOverlayPage),
       Probe([](HWND frame) {
         for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
           if (GetDlgItem(w, kOn) == nullptr) continue;
           for (int id = kOn; id <= kEdit; ++id) {
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, id))) << id;
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, id))) << id;
           }
         }
       }),
       Click(IDOK)});
}

}  // namespace
