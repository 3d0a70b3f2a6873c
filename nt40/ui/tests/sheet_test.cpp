// The page frame on the property-sheet service: a test callback builds the
// document or device sheet the way the spooler entry points do, and the
// user's steps run through the pages.
#include <algorithm>
#include <cstring>
#include <string>

#include "nt351/ui/common/help.h"
#include "nt40/ui/sheet40.h"
#include "nt40/ui/tests/host40.h"
#include "settings/nt40/qvsvc40.h"

using namespace krtui;

namespace {

// Runs the driver's property-sheet pages through CallComPstUI with scripted user steps and
// compares what they did with expected results. A test stores its settings in a SheetRun and its
// steps in the script; TestSheet then builds the record and pages on INIT and frees the record on
// DESTROY. The record pointer is valid only while the sheet is up, so probes use it from inside
// the script, whereas bitsAtDestroy can be checked after the call returns. The preview-setting and
// descriptor tests instead work directly on a record from FillUiData, which they free themselves.
struct SheetRun {
  HANDLE printer = nullptr;
  WORD mode = QV_UI_DOCUMENT;
  std::vector<WORD> kinds;
  DWORD bitsAtDestroy = 0;
  PQVUIDATA record = nullptr;
};

// The SheetRun arrives through lParamInit, which is the third argument of CallComPstUI. A handled
// reason returns 1; a failed INIT or a reason without a case returns -1.
LONG CALLBACK TestSheet(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* run = reinterpret_cast<SheetRun*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      PQVUIDATA r = FillUiData(run->printer, nullptr, run->mode);
      if (r == nullptr) return -1;
      // A page descriptor carries only the record in its lParam, so the service's function and
      // handle are stored there before any page is prepared.
      r->pfnComPropSheet = info->pfnComPropSheet;
      r->hComPropSheet = info->hComPropSheet;
      // All bits of the chosen sheet start set, so a bit missing at DESTROY belongs to a page that
      // was made and did not apply.
      if (run->mode == QV_UI_DEVICE)
        r->dwDevPageBits = QV_DEV_PAGES_ALL;
      else
        r->dwDocPageBits = QV_DOC_PAGES_ALL;
      for (size_t k = 0; k < run->kinds.size(); ++k) {
        LPPROPSHEETPAGEW d = PrepareDataForCommonUi(r, run->kinds[k]);
        if (d == nullptr || info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                  reinterpret_cast<LPARAM>(d), 0) == 0) {
          // The record is not in UserData yet, so the local pointer is the only one this callback
          // has for freeing it.
          FreeUiData(r);
          return -1;
        }
      }
      // UserData is kept by the service between calls, which is how DESTROY finds the same record.
      info->UserData = reinterpret_cast<ULONG_PTR>(r);
      info->Result = 0;
      run->record = r;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = u"ZARVO KRT-4100 Advanced";
      h->hInst = QVModule40();
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      auto* r = reinterpret_cast<PQVUIDATA>(info->UserData);
      // The bits must be copied out before FreeUiData, because the tests look at them after the
      // record is gone.
      run->bitsAtDestroy = run->mode == QV_UI_DEVICE ? r->dwDevPageBits : r->dwDocPageBits;
      FreeUiData(r);
      run->record = nullptr;
      return 1;
    }
    default: return -1;
  }
}

// The order matters: the steps pick pages by position, so index 0 is Basic, 1 is Layout and 2 is
// Graphics.
const std::vector<WORD> kDocumentKinds = {QV_PAGE_BASIC,  QV_PAGE_LAYOUT, QV_PAGE_GRAPHICS, QV_PAGE_FONT,
                                          QV_PAGE_OPTION, QV_PAGE_PANEL,  QV_PAGE_OVERLAY};

class Sheet40 : public Setup40Host {
 protected:
  // The script has to be in place before CallComPstUI, which returns only once the steps have
  // closed the sheet. The return value is the call's own, such as CPSUI_OK or CPSUI_CANCEL; the
  // result DWORD is not passed on.
  LONG Open(const std::vector<KrtStep>& steps, WORD mode = QV_UI_DOCUMENT, std::vector<WORD> kinds = kDocumentKinds) {
    run_.printer = printer_;
    run_.mode = mode;
    run_.kinds = std::move(kinds);
    KrtSetScript(steps);
    DWORD result = 0;
    return CallComPstUI(nullptr, TestSheet, reinterpret_cast<LPARAM>(&run_), &result);
  }
  // The help command of an event is in its flags field; matches keep the order in which they were
  // recorded.
  std::vector<KrtEvent> Help(UINT command) {
    std::vector<KrtEvent> out;
    for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::Help))
      if (e.flags == command) out.push_back(e);
    return out;
  }
  SheetRun run_;
};

TEST_F(Sheet40, PagesAreMadeWhenShownAndKeepTheAppliedBits) {
  Make(kModel4100, kModel4100);
  // The first page is made on opening, the others when picked. In the Cancel case Basic and
  // Graphics (index 2) are made and lose their bits, while Layout at index 1 is never shown and
  // keeps its bit. In the OK case Basic and Layout are made and both bits are set again by
  // applying.
  struct Case {
    const char* what;
    std::vector<KrtStep> steps;
    LONG result;
    DWORD bits;
  } cases[] = {
      {"OK applies every page that was made", {Pick(KRT_SHEET_PAGE_LIST, 1), Click(IDOK)}, CPSUI_OK, QV_DOC_PAGES_ALL},
      {"Cancel leaves the made pages unapplied",
       {Pick(KRT_SHEET_PAGE_LIST, 2), Click(IDCANCEL)},
       CPSUI_CANCEL,
       QV_DOC_PAGES_ALL & ~(QV_DOCBIT_BASIC | QV_DOCBIT_GRAPHICS)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KrtUiReset();
    EXPECT_EQ(Open(c.steps), c.result);
    EXPECT_EQ(run_.bitsAtDestroy, c.bits);
    EXPECT_EQ(QVHelpUsers(), 0);  // whichever page ended the sheet ended help for all
    ExpectNothingLeft();
  }
  // One page that showed help closes it when it applies.
  KrtUiReset();
  EXPECT_EQ(Open({Click(IDHELP), Click(IDOK)}, QV_UI_DOCUMENT, {QV_PAGE_PANEL}), CPSUI_OK);
  EXPECT_EQ(Help(HELP_CONTEXT).size(), 1u);
  EXPECT_EQ(Help(HELP_QUIT).size(), 1u);
  // The device sheet's pages and bits.
  KrtUiReset();
  // Same rule for the device mask: Printer and Subst are made and then cancelled, while Equipment
  // at index 1 is skipped and keeps its bit.
  EXPECT_EQ(Open({Pick(KRT_SHEET_PAGE_LIST, 2), Click(IDCANCEL)}, QV_UI_DEVICE,
                 {QV_PAGE_PRINTER, QV_PAGE_EQUIPMENT, QV_PAGE_SUBST}),
            CPSUI_CANCEL);
  EXPECT_EQ(run_.bitsAtDestroy, QV_DEV_PAGES_ALL & ~(QV_DEVBIT_PRINTER | QV_DEVBIT_SUBST));
  ExpectNothingLeft();
}

TEST_F(Sheet40, HelpOfThePagesInBothLanguages) {
  struct Case {
    const char* lang;
    std::u16string file, caption;
  } cases[] = {{"en", u"setup40e.HLP", u"Basic Settings"}, {"es", u"setup40.HLP", u"Ajustes b\u00E1sicos"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // Set before Make and Open so that the whole run uses one language.
    setenv("KRT_LANG", c.lang, 1);
    Make(kModel4100, kModel4100);
    KrtUiReset();
    std::u16string caption;
    // GetDlgItem looks only at direct children, so the match is the page dialog that holds the
    // preview control, and its window text is the caption. With no match the text stays empty and
    // the caption check fails.
    EXPECT_EQ(Open({Probe([&](HWND frame) {
                      WCHAR text[64] = {};
                      for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                        if (GetDlgItem(w, QV_ID_PREVIEW)) GetWindowTextW(w, text, 64);
                      caption = text;
                    }),
                    Key(QV_ID_VERSION, VK_F1), Context(QV_ID_PREVIEW), Click(IDHELP), Pick(KRT_SHEET_PAGE_LIST, 1),
                    Click(IDHELP), Click(IDOK)}),
              CPSUI_OK);
    EXPECT_EQ(caption, c.caption);
    // Each way of asking for help records its own command: F1 on a control gives HELP_WM_HELP, the
    // context request HELP_CONTEXTMENU, and the Help button HELP_CONTEXT.
    auto popups = Help(HELP_WM_HELP);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].id, QV_ID_VERSION);
    EXPECT_EQ(popups[0].result, 45000);
    auto menus = Help(HELP_CONTEXTMENU);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].result, 43000);
    // The Help button is clicked once before and once after the page change, so the two topics
    // come in page order.
    auto contexts = Help(HELP_CONTEXT);
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[0].result, 2000);  // Basic Settings
    EXPECT_EQ(contexts[1].result, 3000);  // Layout
    const std::u16string dir = Wide(std::getenv("KRT_DRIVER_DIR"));
    EXPECT_EQ(contexts[0].text, dir + u"\\" + c.file);
    EXPECT_TRUE(Help(HELP_QUIT).empty());  // two pages were using help when the first applied
    ExpectNothingLeft();
  }
}

TEST_F(Sheet40, VersionBox) {
  for (const char* lang : {"en", "es"}) {
    SCOPED_TRACE(lang);
    setenv("KRT_LANG", lang, 1);
    Make(kModel4100, kModel4100);
    KrtUiReset();
    std::u16string product, version;
    // The version button opens a second dialog, so the probe receives that box rather than the
    // sheet. The first IDOK closes the box and the second closes the sheet.
    EXPECT_EQ(Open({Click(QV_ID_VERSION), Probe([&](HWND box) {
                      WCHAR t[128] = {};
                      GetDlgItemTextW(box, QV_ID_ABOUT_PRODUCT, t, 128);
                      product = t;
                      GetDlgItemTextW(box, QV_ID_ABOUT_VERSION, t, 128);
                      version = t;
                    }),
                    Click(IDOK), Click(IDOK)}),
              CPSUI_OK);
    EXPECT_EQ(product, u"ZARVO KRT Printer Driver for Windows NT 4.0");
    EXPECT_EQ(version, std::string(lang) == "en" ? u"Version 2.11d" : u"Versi\u00F3n 2.11d");
    auto shown = KrtUiEventsOf(KrtEventKind::DialogShown);
    ASSERT_GE(shown.size(), 2u);
    // Entry 0 is shown before the version button is clicked, so the box is entry 1. The English
    // template id is the Spanish one plus 1000.
    EXPECT_EQ(shown[1].id, std::string(lang) == "en" ? 2999 : 1999);
  }
}

TEST_F(Sheet40, PreviewDrawsTheImagesOfTheDevmode) {
  Make(kModelT2200, kModelT2200);
  KrtUiReset();
  std::vector<KrtImageDraw> draws;
  QVPREVIEW expected{};
  // The expected preview is computed inside the probe because run_.record is null again once the
  // sheet has closed.
  EXPECT_EQ(Open({Probe([&](HWND) {
                    draws = KrtImageDraws();
                    QVPreviewOf(run_.record, &expected);
                  }),
                  Click(IDOK)}),
            CPSUI_OK);
  ASSERT_GE(draws.size(), 1u);
  ASSERT_GE(expected.count, 1);
  // The last draws are the preview of the shown page.
  std::vector<int> last;
  // Takes the last expected.count draws; with 5 draws and a count of 2, k runs over 3 and 4. If
  // there were fewer draws than the count, the unsigned start would wrap to a huge value, the loop
  // would not run and the comparison would fail.
  for (size_t k = draws.size() - static_cast<size_t>(expected.count); k < draws.size(); ++k)
    last.push_back(draws[k].index);
  EXPECT_EQ(last, std::vector<int>(expected.index, expected.index + expected.count));
  // The image is centred: the width of 144 minus the image side is split evenly between left and
  // right.
  EXPECT_EQ(draws.back().x, (72 * 2 - QV_PREVIEW_SIDE) / 2);
}

TEST_F(Sheet40, PreviewOfEachSetting) {
  Make(kModel4100, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  // A copy of the untouched devmode, restored before each case so that settings do not add up from
  // one case to the next.
  const QVDEVMODE40 base = *r->pDevmode;
  // The two lists run in parallel, in drawing order. The first entry is the opaque page image and
  // later ones are transparent marks over it; for instance, both cases with dmCopies above 1
  // include mark 4.
  struct Case {
    const char* what;
    std::function<void(QVDEVMODE40&)> set;
    std::vector<int> images;
    std::vector<BOOL> transparent;
  } cases[] = {
      {"portrait", [](QVDEVMODE40&) {}, {0}, {FALSE}},
      {"landscape", [](QVDEVMODE40& d) { d.dm.dmOrientation = 2; }, {21}, {FALSE}},
      {"zoom and rotation", [](QVDEVMODE40& d) { d.featureFlags |= QV40F_ZOOM; d.upsideDown = 1; }, {3}, {FALSE}},
      {"two-up, order 1",
       [](QVDEVMODE40& d) { d.layoutFlags = QV40L_NUP; d.layoutKind = 2; d.layoutOrder = 1; },
       {11},
       {FALSE}},
      {"landscape two-up, rotated",
       [](QVDEVMODE40& d) {
         d.dm.dmOrientation = 2;
         d.layoutFlags = QV40L_NUP;
         d.layoutKind = 2;
         d.layoutOrder = 0;
         d.upsideDown = 1;
       },
       {27},
       {FALSE}},
      {"four-up keeps the page's marks",
       [](QVDEVMODE40& d) { d.layoutFlags = QV40L_NUP; d.layoutKind = 3; d.layoutOrder = 2; d.dm.dmCopies = 2; },
       {13, 4},
       {FALSE, TRUE}},
      {"duplex, copies, overlay",
       [](QVDEVMODE40& d) { d.layoutFlags = QV40L_DUPLEX; d.bindingEdge = 1; d.dm.dmCopies = 3; d.ovlOn = 1; },
       {0, 40, 7, 4, 5},
       {FALSE, TRUE, TRUE, TRUE, TRUE}},
      {"two-up marks of the layout",
       [](QVDEVMODE40& d) { d.layoutFlags = QV40L_NUP | QV40L_DUPLEX; d.layoutKind = 2; d.layoutOrder = 0; d.bindingEdge = 0; d.ovlOn = 1; },
       {9, 40, 27, 26},
       {FALSE, TRUE, TRUE, TRUE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *r->pDevmode = base;
    c.set(*r->pDevmode);
    QVPREVIEW p;
    QVPreviewOf(r, &p);
    EXPECT_EQ(std::vector<int>(p.index, p.index + p.count), c.images);
    EXPECT_EQ(std::vector<BOOL>(p.transparent, p.transparent + p.count), c.transparent);
  }
  // The lines: paper, zoom, resolution, halftone.
  *r->pDevmode = base;
  r->pDevmode->featureFlags |= QV40F_ZOOM;
  r->pDevmode->zoomX = 71;
  r->pDevmode->zoomY = 71;
  QVPREVIEW p;
  QVPreviewOf(r, &p);
  EXPECT_EQ(std::u16string(p.top[0]), u"A4 210 x 297 mm");
  EXPECT_EQ(std::u16string(p.top[1]), u" Zoom 71%");
  EXPECT_EQ(std::u16string(p.top[2]), u"A4 210 x 297 mm");
  EXPECT_EQ(std::u16string(p.bottom[0]), u"600 dpi");
  EXPECT_EQ(std::u16string(p.bottom[1]), u"Halftone");
  EXPECT_EQ(std::u16string(p.bottom[2]), u"");
  r->pDevmode->zoomX = r->pDevmode->zoomY = 10;  // clamped to 50
  // Negative dmPrintQuality values name a quality class instead of a dpi figure; -3 is
  // DMRES_MEDIUM.
  r->pDevmode->dm.dmPrintQuality = -3;
  r->pDevmode->featureFlags |= QV40F_FINESHADE;
  QVPreviewOf(r, &p);
  EXPECT_EQ(std::u16string(p.top[1]), u" Zoom 50%");
  EXPECT_EQ(std::u16string(p.bottom[0]), u"600 dpi class");  // the model's class resolutions with Fineshade
  EXPECT_EQ(std::u16string(p.bottom[1]), u"Fineshade");
  // Fineshade is still set here, so this also checks that the raster flag wins: the resolution
  // changes and the shading line goes empty.
  r->pDevmode->featureFlags |= QV40F_RASTER;
  QVPreviewOf(r, &p);
  EXPECT_EQ(std::u16string(p.bottom[0]), u"300 dpi");
  EXPECT_EQ(std::u16string(p.bottom[1]), u"");
  // The localised texts.
  r->dwLocalised = 1;
  // The print quality is still -3, so without Fineshade the line reads 300 rather than the 600 of
  // the first check. The cast brings the int produced by ~ back to a WORD.
  r->pDevmode->featureFlags &= static_cast<WORD>(~(QV40F_RASTER | QV40F_FINESHADE));
  QVPreviewOf(r, &p);
  EXPECT_EQ(std::u16string(p.bottom[0]), u"300 ppp");
  EXPECT_EQ(std::u16string(p.bottom[1]), u"Semitono");
  FreeUiData(r);
  ExpectNothingLeft();
}

TEST_F(Sheet40, DescriptorsAndTheMissingService) {
  Make(kModel4100, kModel4100);
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  // Kinds 1 to 12 are the valid range; 0 and 13 are tried below as the values just outside it.
  for (WORD kind = 1; kind <= 12; ++kind) {
    LPPROPSHEETPAGEW d = PrepareDataForCommonUi(r, kind);
    ASSERT_NE(d, nullptr) << kind;
    EXPECT_EQ(d->dwSize, sizeof(PROPSHEETPAGEW));
    EXPECT_EQ(d->dwFlags, static_cast<DWORD>(PSP_HASHELP));
    EXPECT_EQ(d->hInstance, QVModule40());
    // pszTemplate holds an integer resource id, not a pointer to text. The offset of 1000 is the
    // same as between the two version boxes, 1999 and 2999.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(d->pszTemplate), QVPageDef(kind)->localTemplate + 1000u);
    EXPECT_EQ(d->lParam, reinterpret_cast<LPARAM>(r));
  }
  EXPECT_EQ(PrepareDataForCommonUi(r, 0), nullptr);
  EXPECT_EQ(PrepareDataForCommonUi(r, 13), nullptr);
  // Makes the allocation fail to check that null comes back; the hook is switched off again before
  // the record is freed.
  KrtHeapFailAfter(1);
  EXPECT_EQ(PrepareDataForCommonUi(r, QV_PAGE_BASIC), nullptr);
  KrtHeapFailAfter(0);
  FreeUiData(r);
  // Without the service library the call fails.
  const std::string saved = std::getenv("KRT_DRIVER_DIR");
  // The old value was copied into a std::string because setenv can invalidate the pointer that
  // getenv returned.
  setenv("KRT_DRIVER_DIR", (std::string(std::getenv("KRT_ROOT")) + "/no-service").c_str(), 1);
  // Starts at a value other than 0 so that the check below can tell an untouched result from a
  // cleared one.
  DWORD result = 5;
  EXPECT_EQ(CallComPstUI(nullptr, TestSheet, reinterpret_cast<LPARAM>(&run_), &result), -1);
  setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
  EXPECT_EQ(result, 5u);
  ExpectNothingLeft();
}

}  // namespace
