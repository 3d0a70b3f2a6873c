// Overlay forms through whole jobs: rendr351 loaded by the engine's side of
// the device-driver interface, the forms service formsvc answering from its
// own registry, and the printer's bytes (or the created form file) read
// back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nt351/render/doccycle.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/forms.h"
#include "platform/base/paths.h"
#include "platform/gdi/ddi_draw.h"

namespace {

using qvtest::Forms;
using qvtest::Printer;

const char kMacroStart[] = "\x1d" "0bmM";
const char kMacroEnd[] = "\x1d" "emM";
const char kMacroExec[] = "\x1d" "0;0smM";

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A page's mark: a black bar whose place tells the pages apart.
void Mark(KRT_DDI_PDEV* dc, int page) {
  KRT_DRAWSTYLE st{0, 0, TRUE, 0};
  RECTL r{100 + page * 50, 200, 900, 300};
  EXPECT_TRUE(KrtDdiRectangle(dc, &r, &st));
}

class OverlayPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
    ASSERT_NE(drv, nullptr) << GetLastError();
  }
  void TearDown() override { KrtDdiUnloadDriver(drv); }

  // A raster-mode devmode with the overlay settings.
  QVDEVMODE351 Devmode(const Printer& p, WORD kind, LONG handle, WORD fileKind = 0, DWORD ttCache = 0) {
    QVDEVMODE351 dm = qvtest::DefaultDevmode(2, p.h);
    dm.dwGraphicsMode = 1;
    dm.dwOverlay = 1;
    dm.wOverlayKind = kind;
    dm.lOverlayHandle = handle;
    dm.wOverlayFileKind = fileKind;
    dm.dwTTCache = ttCache;
    return dm;
  }
  KRT_DDI_PDEV* Open(const Printer& p, const QVDEVMODE351& dm) {
    std::u16string name = qvtest::WideModelName(2);
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
    EXPECT_NE(dc, nullptr) << GetLastError();
    return dc;
  }
  // One document of `pages` marked pages (afterStart sees the record once
  // the document has started); the bytes that reached the job.
  std::string Document(KRT_DDI_PDEV* dc, int pages, const std::string& out,
                       const std::function<void(PQVPDEV351)>& afterStart = nullptr) {
    std::remove(out.c_str());
    const std::u16string wout = Wide(out);
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"doc", wout.c_str()));
    if (afterStart) afterStart(reinterpret_cast<PQVPDEV351>(dc->dhpdev));
    for (int i = 0; i < pages; ++i) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      if (markPages) Mark(dc, i);
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    return qvtest::ReadFile(out);
  }
  // A job's file is the user's, in a folder of the test's own: the forms
  // service's folder is the package's, which no job is written into.
  std::string Out(const char* name) const { return KrtStateDir("overlay-jobs") + "/" + name + ".prn"; }
  // A document printed with the one form of the service, `bytes` in
  // `file`, as its overlay.
  std::string PrintWithForm(const std::string& file, const std::string& bytes, int pages, const char* out,
                            DWORD ttCache = 0, const std::function<void(PQVPDEV351)>& afterStart = nullptr) {
    forms.Write(file, bytes);
    forms.Set({{1, file}});
    Printer p(2, " ovl");
    KRT_DDI_PDEV* dc = Open(p, Devmode(p, 1, 1, 0, ttCache));
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return std::string();
    const std::string job = Document(dc, pages, Out(out), afterStart);
    KrtDdiDisablePDEV(dc);
    return job;
  }

  KRT_DDI_DRIVER* drv = nullptr;
  Forms forms;
  bool markPages = true;  // Document draws each page's mark
};

TEST_F(OverlayPrint, FormIsDefinedOnceAndExecutedOnEveryPage) {
  const std::string form = "\x1d" "FORMBODY";
  const std::string job = PrintWithForm("LETTER.GVX", form, 3, "macro");
  EXPECT_EQ(Count(job, kMacroStart + form + kMacroEnd), 1u);
  EXPECT_EQ(Count(job, form), 1u);
  EXPECT_EQ(Count(job, kMacroExec), 3u);
  // Behind the content: every execution comes before its page's form feed
  // and the first one after the definition.
  size_t at = job.find(kMacroEnd);
  for (int page = 0; page < 3; ++page) {
    const size_t exec = job.find(kMacroExec, at);
    ASSERT_NE(exec, std::string::npos);
    const size_t ff = job.find('\x0c', exec);
    ASSERT_NE(ff, std::string::npos);
    EXPECT_NE(job.substr(exec, ff - exec).find("\x1d" "erI"), std::string::npos);  // the page's image follows
    at = ff;
  }
}

TEST_F(OverlayPrint, FormInFrontFollowsThePageContent) {
  // The page selection the service gave (behind), turned to in front.
  const std::string job = PrintWithForm("FRONT.GVX", "\x1d" "FRONT", 2, "front", 0, [](PQVPDEV351 pdev) {
    ASSERT_EQ(pdev->ovl.pageSelection, 2);
    pdev->ovl.pageSelection = 1;
  });
  EXPECT_EQ(Count(job, kMacroExec), 2u);
  // Each execution follows its page's image and comes right before the
  // page's end: only the restoration and the copies lie between it and the
  // form feed.
  size_t lastFF = 0;
  for (size_t exec = job.find(kMacroExec); exec != std::string::npos; exec = job.find(kMacroExec, exec + 1)) {
    const size_t ff = job.find('\x0c', exec);
    ASSERT_NE(ff, std::string::npos);
    EXPECT_LT(ff - exec, 120u);
    EXPECT_NE(job.substr(lastFF, exec - lastFF).find("\x1d" "erI"), std::string::npos);  // the page's image
    EXPECT_EQ(job.substr(exec, ff - exec).find("\x1d" "erI"), std::string::npos);
    lastFF = ff;
  }
}

TEST_F(OverlayPrint, FormOverTheDownloadBudgetIsCopiedInlineOnEveryPage) {
  // Larger than any download budget a model has.
  std::string form(1700 * 1024, 'x');
  form[0] = '\x1d';
  const std::string job = PrintWithForm("BIG.GVX", form, 2, "big", 1, [](PQVPDEV351 pdev) {
    EXPECT_EQ(pdev->ovl.ovlTooLarge, 1);
  });
  EXPECT_EQ(Count(job, kMacroStart), 0u);
  EXPECT_EQ(Count(job, kMacroExec), 0u);
  EXPECT_EQ(Count(job, form), 2u);
}

TEST_F(OverlayPrint, LowerCaseGvyHeaderIsSkipped) {
  std::string file(16, 'h');
  file[0] = 16;
  file[1] = file[2] = file[3] = 0;
  const std::string commands = "\x1d" + std::string(83, 'c');
  const std::string job = PrintWithForm("lower.gvy", file + commands, 1, "gvy");  // 100 bytes, header 16
  EXPECT_EQ(Count(job, kMacroStart + commands + kMacroEnd), 1u);
  EXPECT_EQ(Count(job, "hhhhhhhhhhhh"), 0u);
}

// A form the service does not know, or no service in the driver directory
// at all (its search then answers "found" with nothing named): the pages
// print without a form.
TEST_F(OverlayPrint, UnknownFormIsNotPrinted) {
  forms.Write("KNOWN.GVX", "\x1d" "KNOWNFORM");
  forms.Set({{77, "KNOWN.GVX"}});
  const std::string empty = KrtStateRoot() + "/no-forms-service";
  std::filesystem::create_directories(empty);
  const char* dir = std::getenv("KRT_DRIVER_DIR");
  const std::string saved = dir ? dir : "";
  struct Case {
    const char* what;
    LONG handle;
    bool service;
  } cases[] = {{"unknown form", 78, true}, {"no service", 77, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Printer p(2, " ovl");
    KRT_DDI_PDEV* dc = Open(p, Devmode(p, 1, c.handle));
    ASSERT_NE(dc, nullptr);
    // The driver is loaded; the service is looked for at each call.
    if (!c.service) setenv("KRT_DRIVER_DIR", empty.c_str(), 1);
    const std::string job = Document(dc, 2, Out("unknown"));
    if (saved.empty()) unsetenv("KRT_DRIVER_DIR");
    else setenv("KRT_DRIVER_DIR", saved.c_str(), 1);
    KrtDdiDisablePDEV(dc);
    EXPECT_FALSE(job.empty());
    EXPECT_EQ(Count(job, kMacroStart), 0u);
    EXPECT_EQ(Count(job, kMacroExec), 0u);
    EXPECT_EQ(Count(job, "KNOWNFORM"), 0u);
  }
  std::filesystem::remove_all(empty);
  std::remove(forms.Path("KNOWN.GVX").c_str());
}

TEST_F(OverlayPrint, TwoRecordsAtOnceEachPrintTheirOwnForm) {
  forms.Write("FORMA.GVX", "\x1d" "AAAAFORM");
  forms.Write("FORMB.gvy", std::string("\x08\0\0\0BBBB", 8) + "\x1d" "BBBBFORM");
  forms.Set({{5, "FORMA.GVX"}, {6, "FORMB.gvy"}});
  Printer pa(2, " ovl a"), pb(2, " ovl b");
  KRT_DDI_PDEV* a = Open(pa, Devmode(pa, 1, 5));
  KRT_DDI_PDEV* b = Open(pb, Devmode(pb, 1, 6));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const std::string outA = Out("two-a"), outB = Out("two-b");
  const std::u16string wa = Wide(outA), wb = Wide(outB);
  ASSERT_TRUE(KrtDdiStartDoc(a, u"a", wa.c_str()));
  ASSERT_TRUE(KrtDdiStartDoc(b, u"b", wb.c_str()));
  for (int i = 0; i < 2; ++i) {
    for (KRT_DDI_PDEV* dc : {a, b}) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      Mark(dc, i);
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
  }
  EXPECT_TRUE(KrtDdiEndDoc(a));
  EXPECT_TRUE(KrtDdiEndDoc(b));
  KrtDdiDisablePDEV(a);
  KrtDdiDisablePDEV(b);
  const std::string jobA = qvtest::ReadFile(outA), jobB = qvtest::ReadFile(outB);
  EXPECT_EQ(Count(jobA, std::string(kMacroStart) + "\x1d" "AAAAFORM" + kMacroEnd), 1u);
  EXPECT_EQ(Count(jobB, std::string(kMacroStart) + "\x1d" "BBBBFORM" + kMacroEnd), 1u);
  EXPECT_EQ(Count(jobA, "BBBB"), 0u);
  EXPECT_EQ(Count(jobB, "AAAA"), 0u);
  EXPECT_EQ(Count(jobA, kMacroExec), 2u);
  EXPECT_EQ(Count(jobB, kMacroExec), 2u);
}

TEST_F(OverlayPrint, PageCreatedIntoAFormFilePrintsAsTheOverlay) {
  forms.Set({{8, "MADE.GVX"}});
  std::remove(forms.Path("MADE.GVX").c_str());
  Printer p(2, " ovl");
  KRT_DDI_PDEV* dc = Open(p, Devmode(p, 2, 8, 0));
  ASSERT_NE(dc, nullptr);
  const std::string printed = Document(dc, 1, Out("create"));
  KrtDdiDisablePDEV(dc);
  // Everything went into the form file, nothing to the printer; the form
  // holds the drawing but no job framing, copies or form feed.
  EXPECT_EQ(printed, "");
  const std::string made = qvtest::ReadFile(forms.Path("MADE.GVX"));
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.find('\x0c'), std::string::npos);
  EXPECT_EQ(made.find("\x1d" "rhE"), std::string::npos);
  EXPECT_EQ(made.find("coO"), std::string::npos);

  // Printed as an overlay on an empty page, the file's commands are the
  // macro, and the page shows what the same page printed plainly shows.
  KRT_DDI_PDEV* dc2 = Open(p, Devmode(p, 1, 8));
  ASSERT_NE(dc2, nullptr);
  markPages = false;
  const std::string job = Document(dc2, 1, Out("create-print"));
  markPages = true;
  KrtDdiDisablePDEV(dc2);
  EXPECT_EQ(Count(job, kMacroStart + made + kMacroEnd), 1u);
  EXPECT_EQ(Count(job, kMacroExec), 1u);

  QVDEVMODE351 plainDm = Devmode(p, 1, 8);
  plainDm.dwOverlay = 0;
  KRT_DDI_PDEV* dc3 = Open(p, plainDm);
  ASSERT_NE(dc3, nullptr);
  const std::string plain = Document(dc3, 1, Out("create-plain"));
  KrtDdiDisablePDEV(dc3);
  std::vector<krtdecode::Item> items, plainItems;
  std::vector<krtdecode::Page351> pages, plainPages;
  qvtest::DecodeJob(job, &items, &pages, true);
  qvtest::DecodeJob(plain, &plainItems, &plainPages, true);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(plainPages.size(), 1u);
  EXPECT_EQ(pages[0].formExecutions, 1u);
  EXPECT_EQ(pages[0].width, plainPages[0].width);
  EXPECT_EQ(pages[0].height, plainPages[0].height);
  EXPECT_GT(plainPages[0].images, 0u);
  EXPECT_TRUE(pages[0].bits == plainPages[0].bits);
  std::remove(forms.Path("MADE.GVX").c_str());
}

// A form file to be created that is a link (planted to lead outside) is
// not written through: the form cannot be made, the file it points to
// keeps its bytes.
TEST_F(OverlayPrint, FormFileThatIsALinkIsNotWrittenThrough) {
  const std::string outside = KrtStateRoot() + "/outside-form";
  {
    FILE* f = std::fopen(outside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
  }
  forms.Set({{9, "LINKED.GVX"}});
  std::remove(forms.Path("LINKED.GVX").c_str());
  std::filesystem::create_symlink(outside, forms.Path("LINKED.GVX"));
  Printer p(2, " ovl");
  KRT_DDI_PDEV* dc = Open(p, Devmode(p, 2, 9, 0));
  ASSERT_NE(dc, nullptr);
  Document(dc, 1, Out("linked"));
  KrtDdiDisablePDEV(dc);
  EXPECT_EQ(qvtest::ReadFile(outside), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(forms.Path("LINKED.GVX")));
  std::remove(forms.Path("LINKED.GVX").c_str());
  std::remove(outside.c_str());
}

TEST_F(OverlayPrint, FormCreatedIntoThePrinterEndsWithTheJobEnd) {
  forms.Set({});
  Printer p(2, " ovl");
  KRT_DDI_PDEV* dc = Open(p, Devmode(p, 2, -1, 1));
  ASSERT_NE(dc, nullptr);
  const std::string job = Document(dc, 2, Out("into-printer"));
  // The second page and a second document on the record create no form.
  const std::string again = Document(dc, 1, Out("into-printer-2"));
  KrtDdiDisablePDEV(dc);
  ASSERT_FALSE(job.empty());
  // The form page alone: one form feed, then the job's end closes the
  // output, and nothing of the second page follows.
  const std::string end = "\x1d" "rhE\x1b\x01@VKT \n\x1b\x01@VKT \n";
  EXPECT_EQ(Count(job, end), 1u);
  ASSERT_GE(job.size(), end.size());
  EXPECT_EQ(job.substr(job.size() - end.size()), end);
  EXPECT_EQ(Count(job, "\x0c"), 1u);
  EXPECT_EQ(again, "");
}

// The local copy of a form on a network share is the record's: a document
// that never ends leaves none behind once the record goes.
TEST_F(OverlayPrint, CopyOfARemoteFormGoesWithItsRecord) {
  const std::string share = KrtStateRoot() + "/unc/srv/forms";
  std::filesystem::create_directories(share);
  {
    FILE* f = std::fopen((share + "/REMOTE.GVX").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x1d" "REMOTEFORM", f);
    std::fclose(f);
  }
  const size_t before = qvtest::TempCopies();
  forms.Write("LOCAL.GVX", "\x1d" "LOCALFORM");
  forms.Set({{3, "LOCAL.GVX"}});
  Printer p(2, " ovl rc");
  KRT_DDI_PDEV* dc = Open(p, Devmode(p, 1, 3));
  ASSERT_NE(dc, nullptr);
  const std::u16string out = Wide(Out("remote-never-ends"));
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"doc", out.c_str()));
  // The document prints from a copy of the shared form, as it does for a
  // form the service names on a share.
  auto* pdev = reinterpret_cast<PQVPDEV351>(dc->dhpdev);
  BOOL remote = FALSE;
  ASSERT_EQ(MakeTmpFile("\\\\srv\\forms\\REMOTE.GVX", pdev->ovl.szTmpOvlFile, sizeof pdev->ovl.szTmpOvlFile, &remote), 1);
  pdev->ovl.bRemoteOvl = remote;
  EXPECT_TRUE(remote);
  EXPECT_EQ(qvtest::TempCopies(), before + 1);
  EXPECT_TRUE(KrtDdiStartPage(dc));
  Mark(dc, 0);
  EXPECT_TRUE(KrtDdiSendPage(dc));
  KrtDdiDisablePDEV(dc);
  EXPECT_EQ(qvtest::TempCopies(), before);
  std::filesystem::remove_all(share);
  std::remove(forms.Path("LOCAL.GVX").c_str());
}

}  // namespace
