// The forms service's callbacks as the service meets them: the built
// setup351 found by the path QVGetDriverConfig reports, its exports fetched
// by name, on both models.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/qvres.h"

namespace {

constexpr const char* kModel2200 = "ZARVO KRT-T2200 Advanced";

struct Callbacks {
  PFN_QVFormDrvSupportCapabilities caps;
  PFN_QVFormPrinterSpec spec;
  PFN_QVFormFitMagnification fit;
  PFN_QVFormHelpFile help;
  PFN_QVFormService service;
};

class FormCallbacks : public Setup351Host {
 protected:
  void SetUp() override {
    Setup351Host::SetUp();
    // The service loads the DLL the printer's configuration file names.
    WCHAR path[QV_DRIVER_CONFIG_CHARS] = {};
    auto config = reinterpret_cast<decltype(&QVGetDriverConfig)>(GetProcAddress(TheDll().module, "QVGetDriverConfig"));
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config(printer_, path));
    std::string utf8;
    for (const WCHAR* p = path; *p; ++p) utf8 += static_cast<char>(*p);
    EXPECT_EQ(utf8, KrtDriverDir() + "/setup351.dll");
    module_ = LoadLibraryA(utf8.c_str());
    ASSERT_NE(module_, nullptr);
    auto sym = [&](const char* n) { return reinterpret_cast<void*>(GetProcAddress(module_, n)); };
    x_ = {reinterpret_cast<PFN_QVFormDrvSupportCapabilities>(sym("QVFormDrvSupportCapabilities")),
          reinterpret_cast<PFN_QVFormPrinterSpec>(sym("QVFormPrinterSpec")),
          reinterpret_cast<PFN_QVFormFitMagnification>(sym("QVFormFitMagnification")),
          reinterpret_cast<PFN_QVFormHelpFile>(sym("QVFormHelpFile")),
          reinterpret_cast<PFN_QVFormService>(sym("QVFormService"))};
    ASSERT_TRUE(x_.caps && x_.spec && x_.fit && x_.help && x_.service);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    Setup351Host::TearDown();
  }
  HMODULE module_ = nullptr;
  Callbacks x_{};
};

TEST_F(FormCallbacks, DriverConfigRefusesAPathThatDoesNotFit) {
  auto config = reinterpret_cast<decltype(&QVGetDriverConfig)>(GetProcAddress(TheDll().module, "QVGetDriverConfig"));
  const std::string dir = KrtDriverDir();
  const std::string longName(QV_DRIVER_CONFIG_CHARS - dir.size(), 'x');  // dir + "/" + name: one past the buffer
  ASSERT_TRUE(KrtSetPrinterDriverFiles(kPrinter4100, 1, "rendr351.dll", "setup351.dll", longName.c_str()));
  std::vector<WCHAR> path(QV_DRIVER_CONFIG_CHARS + 8, 0x7777);
  EXPECT_FALSE(config(printer_, path.data()));
  EXPECT_EQ(path[0], 0x7777);  // nothing written
  const std::string fits(QV_DRIVER_CONFIG_CHARS - 2 - dir.size(), 'y');  // with its NUL, exactly the buffer
  ASSERT_TRUE(KrtSetPrinterDriverFiles(kPrinter4100, 1, "rendr351.dll", "setup351.dll", fits.c_str()));
  EXPECT_TRUE(config(printer_, path.data()));
  EXPECT_EQ(path[QV_DRIVER_CONFIG_CHARS - 1], 0);
  EXPECT_FALSE(config(nullptr, path.data()));
}

TEST_F(FormCallbacks, ModelsAndLevels) {
  WORD nModels = 0, nLevels = 0;
  EXPECT_EQ(x_.caps(nullptr, 0, &nModels, &nLevels), 1);
  EXPECT_EQ(nModels, 2);
  EXPECT_EQ(nLevels, 3);
  WORD models[3] = {9, 9, 9}, levels[4] = {9, 9, 9, 9};
  EXPECT_EQ(x_.caps(nullptr, 1, models, levels), 1);
  EXPECT_EQ(std::vector<WORD>(models, models + 3), (std::vector<WORD>{1, 2, 9}));
  EXPECT_EQ(std::vector<WORD>(levels, levels + 4), (std::vector<WORD>{1, 2, 3, 9}));
  EXPECT_EQ(x_.caps(nullptr, 0, nullptr, &nLevels), 1);  // a NULL pointer is skipped
  EXPECT_EQ(x_.caps(nullptr, 7, models, levels), 1);     // other modes write nothing
  EXPECT_EQ(models[2], 9);
}

TEST_F(FormCallbacks, FormServiceWordOfEachModel) {
  char buffer[QV_FORM_COMMAND_BUFFER] = {};
  EXPECT_EQ(static_cast<WORD>(x_.service(0, kPrinter4100, buffer)), 0x8101);
  EXPECT_EQ(static_cast<WORD>(x_.service(0, kModel2200, buffer)), 0x8101);
  EXPECT_EQ(x_.service(0, "ZARVO KRT-4100", buffer), 0);
  EXPECT_EQ(x_.service(0, nullptr, buffer), 0);
  EXPECT_EQ(x_.service(2, kPrinter4100, buffer), 0);
}

TEST_F(FormCallbacks, FontSelectionCommand) {
  // "Courier SWC" is resident on both models; its command is five printer
  // commands, the first selecting the face.
  for (const char* model : {kPrinter4100, kModel2200}) {
    SCOPED_TRACE(model);
    char buffer[QV_FORM_COMMAND_BUFFER];
    std::memset(buffer, 'z', sizeof buffer);
    std::strcpy(buffer, "Courier SWC");
    ASSERT_EQ(x_.service(1, model, buffer), 28);
    EXPECT_EQ(std::string(buffer, 28), "\x1d" "80;0ssF\x1d" "0spF\x1d" "2tfF\x1d" "0stF\x1d" "0weF");
    EXPECT_EQ(buffer[28], 0);
    // The vertical variant: no entry of either model is one.
    std::strcpy(buffer, "@Courier SWC");
    EXPECT_EQ(x_.service(1, model, buffer), 0);
    EXPECT_STREQ(buffer, "@Courier SWC");
    // A face only a font card carries: the shipped models list no cards.
    std::strcpy(buffer, "ITC Bookman");
    EXPECT_EQ(x_.service(1, model, buffer), 0);
    std::strcpy(buffer, "Courier SW");
    EXPECT_EQ(x_.service(1, model, buffer), 0);
    EXPECT_STREQ(buffer, "Courier SW");
  }
  char buffer[QV_FORM_COMMAND_BUFFER];
  EXPECT_EQ(x_.service(1, kPrinter4100, nullptr), 0);
  // A name that does not end inside the documented buffer is not read past it.
  std::memset(buffer, 'C', sizeof buffer);
  EXPECT_EQ(x_.service(1, kPrinter4100, buffer), 0);
}

TEST_F(FormCallbacks, FontCardsAreSearchedAfterTheResidentFonts) {
  // The first model with cards 513 and 514 listed (pairs of card id and slots).
  auto* m = static_cast<BYTE*>(QVGetResource(1, QVRES_MODELINFO));
  ASSERT_NE(m, nullptr);
  std::vector<BYTE> rec(m, m + GlobalSize(m));
  GlobalFree(m);
  if (rec.size() % 2) rec.push_back(0);  // the media texts may end the pool on an odd byte
  auto* head = reinterpret_cast<QVMODELINFO*>(rec.data());
  head->sFontCardCount = 2;
  head->sFontCardIndex = static_cast<SHORT>((rec.size() - QVMODEL_POOL_OFFSET) / 2);
  for (WORD w : {WORD(513), WORD(1), WORD(514), WORD(1)}) {
    rec.push_back(static_cast<BYTE>(w));
    rec.push_back(static_cast<BYTE>(w >> 8));
  }
  ASSERT_TRUE(KrtReplaceResource(TheDll().module, QVRES_MODELINFO, 1, rec.data(), static_cast<DWORD>(rec.size())));
  char buffer[QV_FORM_COMMAND_BUFFER] = "ITC Bookman";
  const SHORT n = x_.service(1, kPrinter4100, buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(buffer[0], 0x1d);
  EXPECT_EQ(buffer[n], 0);
  // "Courier" is on card 513 only; the resident "Courier SWC" still answers first.
  std::strcpy(buffer, "Courier");
  EXPECT_GT(x_.service(1, kPrinter4100, buffer), 0);
  std::strcpy(buffer, "Courier SWC");
  EXPECT_EQ(x_.service(1, kPrinter4100, buffer), 28);
  EXPECT_EQ(std::string(buffer, 8), "\x1d" "80;0ssF");
  // The second model is untouched.
  std::strcpy(buffer, "ITC Bookman");
  EXPECT_EQ(x_.service(1, kModel2200, buffer), 0);
}

TEST_F(FormCallbacks, FitMagnification) {
  QVFORMPAPER a{2100, 2970, 2000, 2870, 9, 0, nullptr}, b = a;
  struct Case {
    WORD bPrintWidth;
    SHORT ratio;
  } cases[] = {{6000, 200}, {1000, 50}, {3000, 150}, {2000, 100}};
  for (const Case& c : cases) {
    b.wPrintWidth = c.bPrintWidth;
    EXPECT_EQ(x_.fit(&a, &b, 0), c.ratio) << c.bPrintWidth;
  }
  QVFORMPAPER zero = a;
  zero.wPrintWidth = 0;
  EXPECT_EQ(x_.fit(&zero, &b, 0), 50);
  EXPECT_EQ(x_.fit(nullptr, &b, 0), -1);
  EXPECT_EQ(x_.fit(&a, nullptr, 0), -1);
  // Pages per sheet: A alone decides; two and four pages reduce, others do not.
  const SHORT two = x_.fit(&a, nullptr, 2), four = x_.fit(&a, nullptr, 4);
  EXPECT_GT(two, 0);
  EXPECT_LT(two, 100);
  EXPECT_GT(four, 0);
  EXPECT_LT(four, two);
  EXPECT_EQ(x_.fit(&a, nullptr, 3), 100);
  EXPECT_EQ(x_.fit(nullptr, &b, 2), -1);
}

TEST_F(FormCallbacks, HelpFile) {
  char buffer[64] = {};
  EXPECT_EQ(x_.help(nullptr, nullptr, buffer), 1);
  EXPECT_STREQ(buffer, "setup351.HLP");
  EXPECT_EQ(x_.help(nullptr, nullptr, nullptr), 0);
}

TEST_F(FormCallbacks, PrinterSpecCounts) {
  struct Case {
    int model;
    WORD papers, standard, resolutions, levels;
  } cases[] = {{1, 23, 17, 2, 3}, {2, 0, 0, 0, 0}};
  // The second model's counts come from its own record.
  auto* m2 = static_cast<QVMODELINFO*>(QVGetResource(2, QVRES_MODELINFO));
  ASSERT_NE(m2, nullptr);
  cases[1] = {2, static_cast<WORD>(m2->sStdPaperCount + m2->sExtPaperCount), static_cast<WORD>(m2->sStdPaperCount),
              static_cast<WORD>(m2->sResCount), static_cast<WORD>(m2->sFormLevelCount)};
  GlobalFree(m2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    WORD w[QV_FORM_SPEC_WORDS + 1];
    std::memset(w, 0x55, sizeof w);
    ASSERT_EQ(x_.spec(nullptr, 0, c.model, w), 1);
    EXPECT_EQ(w[0], 2);
    EXPECT_EQ(w[1], c.papers);
    EXPECT_EQ(w[3], c.standard);
    EXPECT_GE(w[2], w[4]);  // the longest name over all papers, at least that of the standard ones
    EXPECT_GT(w[4], 1);
    EXPECT_EQ(std::vector<WORD>(w + 5, w + QV_FORM_SPEC_WORDS + 1),
              (std::vector<WORD>{3, c.resolutions, 1, QV_FORM_MODEL_NAME, c.levels, 0x5555}));
  }
  WORD w[QV_FORM_SPEC_WORDS];
  EXPECT_EQ(x_.spec(nullptr, 0, 3, w), 0);
  EXPECT_EQ(x_.spec(nullptr, 0, 1, nullptr), 0);
  EXPECT_EQ(x_.spec(nullptr, 5, 3, w), 1);  // other modes: nothing to do
}

TEST_F(FormCallbacks, PrinterSpecTables) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    WORD w[QV_FORM_SPEC_WORDS];
    ASSERT_EQ(x_.spec(nullptr, 0, model, w), 1);
    const WORD papers = w[1], allName = w[2], standard = w[3], stdName = w[4];
    // Name buffers exactly as long as the first mode said, with a guard byte.
    std::vector<std::vector<char>> names(papers + standard, std::vector<char>(allName + 1, '#'));
    std::vector<QVFORMPAPER> all(papers), std(standard);
    for (WORD i = 0; i < papers; ++i) all[i].pszName = names[i].data();
    for (WORD i = 0; i < standard; ++i) std[i].pszName = names[papers + i].data();
    WORD models[2], two[1], ups[3], maxZoom, minZoom, res[3] = {}, kind, levels[3] = {};
    char name[QV_FORM_MODEL_NAME];
    void* out[QV_FORM_SPEC_POINTERS] = {models, all.data(), two, ups, &maxZoom, &minZoom, std.data(), res, &kind,
                                        name, levels};
    ASSERT_EQ(x_.spec(nullptr, 1, model, out), 1);
    EXPECT_EQ(std::vector<WORD>(models, models + 2), (std::vector<WORD>{1, 2}));
    EXPECT_EQ(std::vector<WORD>(ups, ups + 3), (std::vector<WORD>{0, 2, 4}));
    EXPECT_EQ(two[0], 2);
    EXPECT_EQ(maxZoom, 200);
    EXPECT_EQ(minZoom, 50);
    EXPECT_EQ(kind, 2);
    EXPECT_STREQ(name, model == 1 ? kPrinter4100 : kModel2200);
    EXPECT_EQ(std::vector<WORD>(res, res + 3), (std::vector<WORD>{300, 600, 0}));
    EXPECT_NE(levels[w[9] - 1], 0);
    for (WORD i = 0; i < papers; ++i) {
      EXPECT_EQ(names[i][allName], '#') << i;  // no name past the length reported
      EXPECT_GT(std::strlen(all[i].pszName), 0u) << i;
    }
    for (WORD i = 0; i < standard; ++i) {
      EXPECT_EQ(names[papers + i][stdName], '#') << i;
      EXPECT_EQ(std::memcmp(&std[i], &all[i], offsetof(QVFORMPAPER, pszName)), 0) << i;
      EXPECT_STREQ(std[i].pszName, all[i].pszName);
    }
    // A4 on the first model: 210 x 297 mm, printable area inside it.
    if (model == 1) {
      bool a4 = false;
      for (const QVFORMPAPER& p : all)
        if (p.wPaperID == 9) {
          a4 = true;
          EXPECT_EQ(p.wWidth, 2100);
          EXPECT_EQ(p.wLength, 2970);
          EXPECT_GT(p.wPrintWidth, 1900);
          EXPECT_LT(p.wPrintWidth, 2100);
          EXPECT_STREQ(p.pszName, "A4 210 x 297 mm");
        }
      EXPECT_TRUE(a4);
    }
  }
}

}  // namespace
