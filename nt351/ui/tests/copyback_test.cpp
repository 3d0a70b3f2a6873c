// What comes back from a sub-dialog of the option dialog: a probe in the
// sub-dialog spoils every byte of its copy; on OK exactly the fields the
// sub-dialog owns come back (those it writes itself on OK may hold what it
// wrote), on Cancel nothing does.
#include <cstring>
#include <filesystem>
#include <string>

#include "nt351/ui/dlgshared.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "settings/formsinfo.h"
#include "settings/qvcommon.h"

namespace {

using namespace krtui;

constexpr BYTE kPattern = 0xA5;
constexpr size_t kModelPapers = 23;  // standard and further papers of the shipped models
constexpr WORD kA4 = 9, kA3 = 8;
constexpr int kOverlayForms = 11401, kOverlayCreateData = 11403, kServiceName = 101;

struct Row {
  const char* name;
  int button;
  std::vector<QVFIELD> owned;    // come back from the copy as they stand there
  std::vector<QVFIELD> written;  // set by the sub-dialog's OK (or the option dialog) afterwards
  std::vector<KrtStep> ok;       // the steps that end the sub-dialog with OK
  DevPatch before = {};
};

bool In(const std::vector<QVFIELD>& fields, size_t i) {
  for (const QVFIELD& f : fields)
    if (i >= f.at && i < f.at + f.size) return true;
  return false;
}

class CopyBack : public DialogHost {
 protected:
  // A form registered through the forms service's creation dialog, so that
  // the overlay dialog has forms to list and confirm.
  void RegisterForm(const QVMODELINFO* model, const char16_t* name) {
    WCHAR wide[QV_DRIVER_CONFIG_CHARS] = {};
    ASSERT_TRUE(QVGetDriverConfig(printer_, wide));
    LPSTR config = QVUnicodeToMultibyte(wide);
    ASSERT_NE(config, nullptr);
    HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const WORD zoom = 100;
    PQVFORMPINFO page = QVFormCreatePInfo(model, 0, 1, kA4, kA4, 0, 0, &zoom, 3, 0);
    KrtUiReset();
    KrtSetScript({Type(kServiceName, name), Click(IDOK)});
    LONG handle = 0;
    WORD kind = 0, level = 0;
    EXPECT_EQ(QVCallCreateFormDlg(printer_, owner, page, 0, config, &handle, &kind, &level), 1);
    QVFormDeletePInfo(page);
    DestroyWindow(owner);
    GlobalFree(config);
  }
  // The offsets of the option dialog's record that break the row's rule.
  std::string Check(const Row& r, bool ok) {
    ModelBlock model(2, {});
    QVResetDialogState();
    QVDEVMODE351 dm = Default(model.model);
    if (r.before) r.before(&dm);
    std::vector<BYTE> before, after;
    std::vector<KrtStep> steps = {Probe([&](HWND d) { before = DevBytes(*RecordOf(d)->pdm); }), Click(r.button),
                                  Probe([](HWND d) { std::memset(RecordOf(d)->pdm, kPattern, sizeof(QVDEVMODE351)); })};
    if (ok) steps.insert(steps.end(), r.ok.begin(), r.ok.end());
    else steps.push_back(Click(IDCANCEL));
    steps.push_back(Probe([&](HWND d) { after = DevBytes(*RecordOf(d)->pdm); }));
    steps.push_back(Click(IDCANCEL));
    Run(QV_DLG_OPTION, FnOptionDialog, model.model, &dm, steps);
    // The watermark dialog wrote its spoiled record to the store: start
    // the next test from the shipped definitions again.
    std::filesystem::remove_all(KrtStateDir("tagstore"));
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
    if (before.size() != sizeof(QVDEVMODE351) || after.size() != before.size()) return "not run";
    std::string bad;
    for (size_t i = 0; i < before.size(); ++i) {
      bool fine = after[i] == before[i];
      if (ok && In(r.written, i)) fine = true;
      else if (ok && In(r.owned, i)) fine = after[i] == kPattern;
      if (!fine) bad += std::to_string(i) + " ";
    }
    return bad;
  }
};

TEST_F(CopyBack, OptionDialogTakesBackOnlyWhatEachSubDialogOwns) {
  {
    ModelBlock model(2, {});
    RegisterForm(model.model, u"Membrete");
    RegisterForm(model.model, u"Factura");
  }
  const std::vector<Row> rows = {
      {"graphics", 10803,
       {QV_FIELD(dwHighSpeed), QV_FIELD(dwFineshade), QV_FIELD(sFsDensity), QV_FIELD(sFsBright), QV_FIELD(ca)},
       {}, {Click(IDOK)}},
      // The zoom dialog's OK writes the ratio chosen; the option dialog
      // takes the output papers of the model's papers.
      {"zoom", 10810,
       {QV_FIELD(dwZoomPaper), QVFIELD{offsetof(QVDEVMODE351, dwOutPaper), kModelPapers * sizeof(DWORD)},
        QV_FIELD(dwDuplex), QV_FIELD(dwZoomMode), QV_FIELD(dwFitPlace)},
       {QV_FIELD(wZoomX), QV_FIELD(wZoomY)}, {Click(IDOK)}, [](QVDEVMODE351* d) { d->dwZoom = 1; }},
      // With bookbinding the option dialog sets the binding edge itself.
      {"layout", 10812,
       {QV_FIELD(dwLayoutOrder), QV_FIELD(dwPagesPerSheet), QV_FIELD(dwBookbind), QV_FIELD(dwTTCache),
        QV_FIELD(dwBindMarginFront), QV_FIELD(dwBindMarginBack), QV_FIELD(dwDuplexStart)},
       {QV_FIELD(dwBindEdge)}, {Click(IDOK)}, [](QVDEVMODE351* d) { d->dwLayout = 1; }},
      // The watermark dialog's OK stores the text it shows into the source;
      // the entry is put back first so that its store write succeeds.
      {"watermark", 10814, {QV_FIELD(Stamp), QV_FIELD(dwStampShipped)},
       {QV_FIELD(Stamp.entryId), QVFIELD{offsetof(QVDEVMODE351, Stamp) + offsetof(QVSTAMPREC, source), QV_STAMP_SOURCE_SIZE},
        QV_FIELD(dwStampShipped)},
       {Probe([](HWND d) { RecordOf(d)->pdm->Stamp.entryId = 1; }), Click(IDOK)},
       [](QVDEVMODE351* d) { d->dwStamp = 1; }},
      {"duplex", 10820, {QV_FIELDS_TO(dwDuplexWord, dwRotate180)}, {}, {Click(IDOK)},
       [](QVDEVMODE351* d) {
         d->dwDuplex = 1;
         d->dwDuplexUnit = 1;
       }},
      {"text", 10804, {QV_FIELD(dwTTCache), QV_FIELD(dwBaseLineAdj), QV_FIELD(dwFontSubst), QV_FIELD(dwBookbind)},
       {}, {Click(IDOK)}},
      // The overlay dialog's OK needs a page the service can describe and a
      // registered form: the spoiled copy gets a paper of its own (not
      // owned, so it must not come back), the second form is picked (the
      // spoiled handle shows the first) and the kind set to creating form
      // data, which the service takes for any form.
      {"overlay", 10818, {QV_FIELDS_TO(lOverlayHandle, wReserved950)},
       {QV_FIELD(lOverlayHandle), QV_FIELD(wOverlayKind)},
       {Probe([](HWND d) {
          QVDEVMODE351* pdm = RecordOf(d)->pdm;
          pdm->dm.dmPaperSize = kA3;
          pdm->dwZoomPaper = kA3;
        }),
        Pick(kOverlayForms, 1), Click(kOverlayCreateData), Click(IDOK)},
       [](QVDEVMODE351* d) { d->dwOverlay = 1; }},
      // The size dialog's OK writes the size it shows; the option dialog
      // makes it the paper.
      {"user size", 10826, {},
       {QV_FIELD(dwUserUnit), QV_FIELD(dwUserWidth), QV_FIELD(dwUserLength), QV_FIELD(dm.dmPaperWidth),
        QV_FIELD(dm.dmPaperLength), QV_FIELD(dm.dmPaperSize)},
       {Click(IDOK)}},
  };
  for (const Row& r : rows)
    for (bool ok : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (ok ? " OK" : " Cancel"));
      EXPECT_EQ(Check(r, ok), "");
    }
}

// The fit-page and size dialogs from the document dialog's paper list: the
// probe spoils the copy (all but the output paper the document dialog
// computes the ratio from); what comes back is the fit-page dialog's
// output papers and duplex switch, or the size; the document dialog sets
// the paper, the zoom and the ratio itself.
TEST_F(CopyBack, DocumentDialogTakesBackOnlyWhatThePaperDialogsOwn) {
  constexpr int kPaperList = 10603, kA3Item = 18, kUserItem = 23;
  const std::vector<QVFIELD> paper = {QV_FIELD(dm.dmPaperSize), QV_FIELD(dm.dmPaperWidth), QV_FIELD(dm.dmPaperLength),
                                      QV_FIELD(wZoomX), QV_FIELD(wZoomY)};
  struct DocRow {
    const char* name;
    int item;
    std::vector<QVFIELD> owned, written;
  };
  std::vector<QVFIELD> fitWritten = paper, sizeWritten = paper;
  fitWritten.insert(fitWritten.end(), {QV_FIELD(dwZoom), QV_FIELD(dwZoomMode)});
  sizeWritten.insert(sizeWritten.end(), {QV_FIELD(dwUserUnit), QV_FIELD(dwUserWidth), QV_FIELD(dwUserLength)});
  const DocRow rows[] = {
      {"fit page", kA3Item, {QV_FIELD(dwOutPaper), QV_FIELD(dwDuplex)}, fitWritten},
      {"user size", kUserItem, {}, sizeWritten},
  };
  ModelBlock model(1, {});
  for (const DocRow& r : rows)
    for (bool ok : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (ok ? " OK" : " Cancel"));
      QVResetDialogState();
      QVDEVMODE351 dm = Default(model.model);
      std::vector<BYTE> before, after;
      Run(QV_DLG_MAIN, FnMainDialog, model.model, &dm,
          {Probe([&](HWND d) { before = DevBytes(*RecordOf(d)->pdm); }), Pick(kPaperList, r.item),
           Probe([](HWND d) {
             QVDEVMODE351* pdm = RecordOf(d)->pdm;
             const DWORD keep = pdm->dwZoomPaper;
             std::memset(pdm, kPattern, sizeof *pdm);
             pdm->dwZoomPaper = keep;
           }),
           Click(ok ? IDOK : IDCANCEL), Probe([&](HWND d) { after = DevBytes(*RecordOf(d)->pdm); }),
           Click(IDCANCEL)});
      EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
      ASSERT_EQ(before.size(), sizeof(QVDEVMODE351));
      ASSERT_EQ(after.size(), before.size());
      std::string bad;
      for (size_t i = 0; i < before.size(); ++i) {
        bool fine = after[i] == before[i];
        if (ok && In(r.written, i)) fine = true;
        else if (ok && In(r.owned, i)) fine = after[i] == kPattern;
        if (!fine) bad += std::to_string(i) + " ";
      }
      EXPECT_EQ(bad, "");
    }
}

}  // namespace
