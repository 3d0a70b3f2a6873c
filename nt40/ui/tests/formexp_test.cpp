// The forms service's questions as the service asks them: the built
// libsetup40.so found by the printer's configuration path, its five
// exports fetched by name; and the overlay-file helpers.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "nt40/ui/form40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/bufhandle.h"
#include "platform/base/handles.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/outside/formsvc/formsvc.h"
#include "settings/fontdir.h"
#include "settings/nt40/qvsvc40.h"
#include "settings/qvcommon.h"
#include "settings/qvres.h"

namespace {

// Each pointer takes its type from the export's own declaration, so the calls below are checked
// against the header. The lookup by name is not: it goes through void*, and only the name ties a
// pointer to its function.
struct Exports {
  decltype(&QVFormDrvSupportCapabilities) caps;
  decltype(&QVFormPrinterSpec) spec;
  decltype(&QVFormFitMagnification) fit;
  decltype(&QVFormHelpFile) help;
  decltype(&QVFormService) service;
};

class FormExports40 : public Setup40Host {
 protected:
  // The printer has to exist first, because the library's path comes from that printer's driver
  // configuration. A fatal failure here keeps the test body from running, so the tests can use
  // module_ and x_ unchecked.
  void SetUp() override {
    Setup40Host::SetUp();
    Make(kModel4100, kModel4100);
    WCHAR path[260] = {};
    ASSERT_TRUE(QVGetDriverConfig(printer_, path));
    std::string utf8;
    // Each character is cut down to its low byte, which gives the right path only while the path
    // is plain ASCII.
    for (const WCHAR* p = path; *p; ++p) utf8 += static_cast<char>(*p);
    module_ = LoadLibraryA(utf8.c_str());
    ASSERT_NE(module_, nullptr) << utf8;
    auto sym = [&](const char* n) { return reinterpret_cast<void*>(GetProcAddress(module_, n)); };
    x_ = {reinterpret_cast<decltype(x_.caps)>(sym("QVFormDrvSupportCapabilities")),
          reinterpret_cast<decltype(x_.spec)>(sym("QVFormPrinterSpec")),
          reinterpret_cast<decltype(x_.fit)>(sym("QVFormFitMagnification")),
          reinterpret_cast<decltype(x_.help)>(sym("QVFormHelpFile")),
          reinterpret_cast<decltype(x_.service)>(sym("QVFormService"))};
    // GetProcAddress answers null for a name that is not exported; one null among the five ends
    // the test here instead of crashing at its first call.
    ASSERT_TRUE(x_.caps && x_.spec && x_.fit && x_.help && x_.service);
  }
  // This also runs after a SetUp that failed halfway, so the module may still be null. Replaced
  // resources are put back while the handle is valid: the font test patches the font directory and
  // leaves the undoing to this step.
  void TearDown() override {
    if (module_) {
      KrtRestoreResources(module_);
      FreeLibrary(module_);
    }
    Setup40Host::TearDown();
  }
  HMODULE module_ = nullptr;
  Exports x_{};
};

// The second argument picks the answer: 0 writes the two counts, a non-zero value (1 and 5 are
// tried) writes the lists themselves through the same two pointers.
TEST_F(FormExports40, ModelsAndCommandLevels) {
  WORD nModels = 0, nLevels = 0;
  EXPECT_TRUE(x_.caps(nullptr, 0, &nModels, &nLevels));
  EXPECT_EQ(nModels, 2);
  EXPECT_EQ(nLevels, 3);
  // Each array has one slot more than the count just answered. The 9 left in the last slot shows
  // that the lists stop at 2 models and 3 levels and that no terminator is added.
  WORD models[3] = {9, 9, 9}, levels[4] = {9, 9, 9, 9};
  EXPECT_TRUE(x_.caps(nullptr, 1, models, levels));
  EXPECT_EQ(std::vector<WORD>(models, models + 3), (std::vector<WORD>{1, 2, 9}));
  EXPECT_EQ(std::vector<WORD>(levels, levels + 4), (std::vector<WORD>{1, 2, 3, 9}));
  // A caller may ask for one count only and pass null for the other.
  EXPECT_TRUE(x_.caps(nullptr, 0, nullptr, &nLevels));
  EXPECT_TRUE(x_.caps(nullptr, 5, models, levels));
  EXPECT_EQ(models[2], 9);
}

// The summary (second argument 0) gives the counts and name lengths that a caller needs to size
// its buffers for the detail (second argument 1). The test follows that order, so the detail half
// depends on the numbers in sum.
TEST_F(FormExports40, PrinterSpecSummaryAndDetail) {
  WORD sum[QV40_FORM_SPEC_WORDS + 1];
  // Every byte is 0x55, so an untouched word reads 0x5555; the extra word at the end must still
  // hold that afterwards.
  std::memset(sum, 0x55, sizeof sum);
  ASSERT_TRUE(x_.spec(nullptr, 0, 1, sum));
  EXPECT_EQ(sum[0], 2);
  EXPECT_EQ(sum[1], 23);  // every paper of the KRT-4100
  EXPECT_EQ(sum[5], 3);
  EXPECT_EQ(sum[6], 2);   // four resolution entries, half of them class entries
  EXPECT_EQ(sum[7], 1);
  EXPECT_EQ(sum[8], 32);
  EXPECT_EQ(sum[9], 3);
  EXPECT_EQ(sum[10], 0x5555);  // nothing past the summary
  // Words 1 and 3 count the papers of the full and the limited list. Words 2 and 4 are the longest
  // name in each, without the terminator, which is why the name buffers below are one byte longer.
  const WORD all = sum[1], limited = sum[3], allName = sum[2], limitedName = sum[4];
  ASSERT_GT(limited, 0);
  ASSERT_LT(limited, all);  // the user-defined size at least is left out

  // The detail into buffers the service provides; the paper names into
  // buffers it names with their sizes, one of them too short.
  std::vector<QVFORMPAPER40> papers(all + 1), inside(limited + 1);
  std::vector<std::vector<char>> names;
  std::vector<HANDLE> handles;
  // The handle is told of `bytes` bytes while the buffer has one more, filled with '#', so a write
  // past the named size shows up in the last character. The entry carries the handle as a 32-bit
  // value. The buffers must stay in place until the detail call has filled them.
  auto name = [&](QVFORMPAPER40* e, DWORD bytes) {
    names.emplace_back(bytes + 1, '#');
    HANDLE h = KrtBufferHandle(names.back().data(), bytes);
    handles.push_back(h);
    e->dwName = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
  };
  names.reserve(all + limited + 2);
  // The first paper gets 4 bytes, room for 3 characters and the terminator, to force a cut name.
  // The others get the longest length plus one. Names of the limited list follow in the same
  // vector, so names[k] belongs to papers[k] for k below all.
  for (WORD k = 0; k < all; ++k) name(&papers[k], k == 0 ? 4 : allName + 1);
  for (WORD k = 0; k < limited; ++k) name(&inside[k], limitedName + 1);
  // The buffers start zeroed and those compared as lists have a spare element, so a trailing 0 in
  // an expected list means that nothing was written past the answered count.
  WORD w0[3] = {}, w2[2] = {}, w3[4] = {}, w4[2] = {}, w5[2] = {}, res[4] = {}, w8[2] = {}, levels[4] = {};
  char model[QV40_FORM_MODEL_NAME] = {};
  // The position of a pointer decides what is written through it: slot 1 takes every paper, slot 6
  // the limited list, slot 7 the resolutions, slot 9 the model name and slot 10 the command
  // levels. Swapping two entries would send data into a buffer of the wrong size.
  LPVOID out[QV40_FORM_SPEC_POINTERS] = {w0, papers.data(), w2, w3, w4, w5, inside.data(), res, w8, model, levels};
  ASSERT_TRUE(x_.spec(nullptr, 1, 1, out));
  EXPECT_EQ(std::vector<WORD>(w0, w0 + 3), (std::vector<WORD>{1, 2, 0}));
  EXPECT_EQ(w2[0], 2);
  EXPECT_EQ(std::vector<WORD>(w3, w3 + 4), (std::vector<WORD>{0, 2, 4, 0}));
  EXPECT_EQ(w4[0], 200);
  EXPECT_EQ(w5[0], 50);
  EXPECT_EQ(std::vector<WORD>(res, res + 3), (std::vector<WORD>{600, 300, 0}));
  EXPECT_EQ(w8[0], 2);
  EXPECT_STREQ(model, "ZARVO KRT-4100 Advanced");
  EXPECT_EQ(std::vector<WORD>(levels, levels + 4), (std::vector<WORD>{1, 2, 3, 0}));
  // The papers in the model's order with the paper table's sizes; the
  // user-defined size last with zero sizes.
  PQVMODELINFO40 m = QVGetModelInfo40(QVModule40(), 1);
  ASSERT_NE(m, nullptr);
  // The expected papers come from the model table, read by direct calls and not through the
  // export, so both the order and the ids are compared with an independent source.
  const WORD* ids = QV40ModelWords(m, m->wPaperIndex, m->wPaperCount);
  PQVPAPERTABLE40 table = QVGetPaperTable40(QVModule40());
  size_t longest = 0;
  for (WORD k = 0; k < all; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(papers[k].wPaperId, ids[k]);
    const std::string got(names[k].data());
    EXPECT_EQ(names[k].back(), '#');  // never past the named size
    if (k == 0) {
      EXPECT_EQ(got.size(), 3u);
    }
    // The first name was cut to 3 characters, so the check after the loop holds only because
    // another paper has the longest name.
    longest = std::max(longest, got.size());
    WORD w = 0, l = 0;
    // A paper without a size in the table, such as the user-defined one, skips these checks. For
    // the rest the printable width must be above zero and smaller than the paper.
    if (QVGetPaperMMSize(ids[k], table, &w, &l)) {
      EXPECT_EQ(papers[k].wWidth, w);
      EXPECT_EQ(papers[k].wLength, l);
      EXPECT_GT(papers[k].wPrintWidth, 0);
      EXPECT_LT(papers[k].wPrintWidth, w);
    }
  }
  EXPECT_EQ(longest, allName);  // the longest name fits whole
  EXPECT_EQ(papers[all - 1].wPaperId, QV40_FORM_USER);
  EXPECT_EQ(papers[all - 1].wWidth, 0);
  EXPECT_STREQ(names[all - 1].data(), "User Defined Size");
  for (WORD k = 0; k < limited; ++k) EXPECT_NE(inside[k].wPaperId, QV40_FORM_USER);
  // The vector was made one entry longer than the limited count, and that entry is still zero.
  EXPECT_EQ(inside[limited].wPaperId, 0);  // nothing past the count
  QV40Free(table);
  QV40Free(m);
  for (HANDLE h : handles) CloseHandle(h);
  // The third argument selects the model; 9 is refused even for the summary.
  EXPECT_FALSE(x_.spec(nullptr, 0, 9, sum));
}

// With layout 0 the ratio is taken from elements 2 and 3 of the two arrays, horizontal percentage
// in the low word and vertical in the high word, each held between 50 and 200. For b that is
// 1000/2000 = 50 and 1000/3000 = 33, raised to 50.
TEST_F(FormExports40, FitRatioAndHelpFile) {
  const SHORT a[4] = {2100, 2970, 2000, 3000}, b[4] = {2100, 2970, 1000, 1000};
  EXPECT_EQ(x_.fit(a, b, 0), 0x00320032u);  // 50 and 33 raised to 50
  // 6000/2000 would be 300 and is lowered to 200, while 4500/3000 = 150 passes unchanged. The
  // zeros in front show that the first two elements play no part here.
  const SHORT big[4] = {0, 0, 6000, 4500};
  EXPECT_EQ(x_.fit(a, big, 0), 0x009600C8u);  // 200 and 150
  EXPECT_EQ(x_.fit(nullptr, b, 0), QV40_FIT_NONE);
  EXPECT_EQ(x_.fit(a, nullptr, 0), QV40_FIT_NONE);
  EXPECT_EQ(x_.fit(nullptr, nullptr, 2), QV40_FIT_NONE);
  // With a layout the second array may be null: the ratio then comes from the paper size in a's
  // first two elements. The export takes no margins from its caller, so the expected value is
  // computed with the ones given here.
  const LONG margins[4] = {50, -15, 50, -15};
  for (INT layout : {2, 4, 3}) {
    SCOPED_TRACE(layout);
    // Layout 3 corresponds to a page count of 0 in QVGetUpRatio, while 2 and 4 are passed on as
    // they are.
    const INT pages = layout == 3 ? 0 : layout;
    EXPECT_EQ(x_.fit(a, nullptr, layout), static_cast<DWORD>(QVGetUpRatio(1, 2100, 2970, margins, pages)));
  }
  char name[32] = {};
  EXPECT_TRUE(x_.help(nullptr, 1, name));
  EXPECT_STREQ(name, "setup40e.HLP");
  EXPECT_TRUE(x_.help(nullptr, 0, name));
  EXPECT_STREQ(name, "setup40.HLP");
  EXPECT_FALSE(x_.help(nullptr, 1, nullptr));
}

// The first argument selects the request: 0 answers a word for the model, 1 replaces the face name
// in the buffer by its selection command and returns the length, and 2 is answered with 0.
TEST_F(FormExports40, ServiceWordAndFontSelectionCommand) {
  char text[QV_FORM_COMMAND_BUFFER] = {};
  // The cast compares the low 16 bits alone, since 0x8101 has its top bit set and would be
  // negative as a signed 16-bit number.
  EXPECT_EQ(static_cast<WORD>(x_.service(0, kModel4100, text)), 0x8101);
  EXPECT_EQ(static_cast<WORD>(x_.service(0, kModelT2200, text)), 0x8101);
  // The model name has to match in full; without its last word it is not recognised.
  EXPECT_EQ(x_.service(0, "ZARVO KRT-4100", text), 0);
  EXPECT_EQ(x_.service(2, kModel4100, text), 0);
  // The literal is split after each \x1d because a hex escape would swallow the digits that follow
  // it. The pieces are 8 + 5 + 5 + 5 + 5 = 28 bytes, the length expected below.
  const std::string courier = "\x1d" "80;0ssF\x1d" "0spF\x1d" "2tfF\x1d" "0stF\x1d" "0weF";
  std::strcpy(text, "Courier SWC");
  ASSERT_EQ(x_.service(1, kModel4100, text), 28);
  EXPECT_EQ(std::string(text), courier);
  std::strcpy(text, "@Courier SWC");  // no shipped face has a vertical variant
  EXPECT_EQ(x_.service(1, kModel4100, text), 0);
  // A refused face leaves the caller's text as it was.
  EXPECT_STREQ(text, "@Courier SWC");
  // No terminator is left anywhere in the buffer, so the export has to stop its search at the
  // buffer's size.
  std::memset(text, 'C', sizeof text);  // a face that does not end inside the buffer
  EXPECT_EQ(x_.service(1, kModel4100, text), 0);
  EXPECT_EQ(x_.service(1, kModel4100, nullptr), 0);

  // A directory whose first face has a vertical variant (its character-set
  // word's low byte 0xFF): "@" selects the fixed vertical command.
  HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(QV40RES_FONTDIR));
  ASSERT_NE(res, nullptr);
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(module_, res)));
  std::vector<BYTE> dir(p, p + SizeofResource(module_, res));
  // The first entry starts at offset 2. It must be complete before a byte inside it is
  // overwritten.
  ASSERT_GT(QVFontDirEntrySize(dir.data(), static_cast<DWORD>(dir.size()), 2), 0u);
  dir[2 + QV_FONTDIR_CHARSET_AT] = 0xFF;
  // The replacement goes into the module whose exports are called, as that is where they look up
  // the directory.
  ASSERT_TRUE(KrtReplaceResource(module_, QV40RES_FONTDIR, 1, dir.data(), static_cast<DWORD>(dir.size())));
  std::strcpy(text, "@Courier SWC");
  ASSERT_EQ(x_.service(1, kModel4100, text), 7);
  EXPECT_EQ(std::string(text), "\x1d" "2;2ssF");
  std::strcpy(text, "Courier SWC");
  EXPECT_EQ(x_.service(1, kModel4100, text), 28);
}

// The forms service's creation dialog asks this driver about the model
// and lists the papers it answered, with the fit ratio on the page.
TEST_F(FormExports40, TheFormsServiceListsThePapersOfThisDriver) {
  WCHAR wide[260] = {};
  ASSERT_TRUE(QVGetDriverConfig(printer_, wide));
  LPSTR config = QVUnicodeToMultibyte40(wide);
  ASSERT_NE(config, nullptr);
  PQVMODELINFO40 m = QVGetModelInfo40(QVModule40(), 1);
  ASSERT_NE(m, nullptr);
  const LONG zoom[2] = {100, 100};
  PQVFORMPINFO40 page = QVFormCreatePInfo(QVModule40(), m, 600, 1, 9, 9, FALSE, 0, zoom, 3, FALSE);
  ASSERT_NE(page, nullptr);
  HMODULE svc = QVLoadDLL40(printer_, QV40_FORMSVC_DLL);
  ASSERT_NE(svc, nullptr);
  auto create = reinterpret_cast<PFN_QVCreateFormDlg>(reinterpret_cast<void*>(GetProcAddress(svc, "QVCreateFormDlg")));
  ASSERT_NE(create, nullptr);
  HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::u16string> papers;
  std::u16string fit;
  KrtUiReset();
  // The script has to be in place before the call, because the dialog is modal and create returns
  // only once a step has closed it. The probe copies the texts out while the controls exist; the
  // Cancel click then makes create return 0.
  KrtSetScript({krtui::Probe([&](HWND d) {
                  const LRESULT n = SendDlgItemMessageW(d, 103, CB_GETCOUNT, 0, 0);
                  for (LRESULT k = 0; k < n; ++k) {
                    WCHAR text[64] = {};
                    SendDlgItemMessageW(d, 103, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
                    papers.push_back(text);
                  }
                  WCHAR text[128] = {};
                  GetDlgItemTextW(d, 108, text, 128);
                  fit = text;
                }),
                krtui::Click(IDCANCEL)});
  LONG handle = 0;
  WORD kind = 0, level = 0;
  EXPECT_EQ(create(owner, reinterpret_cast<PQVFORMPINFO>(page), 0, config, &handle, &kind, &level), 0);
  // This is the same count as in the summary's word 1. It is fatal because back() on an empty
  // vector is undefined.
  ASSERT_EQ(papers.size(), 23u);
  EXPECT_EQ(papers.back(), u"User Defined Size");
  EXPECT_EQ(fit, u"Fit ratio to the document's paper: 100 %");
  DestroyWindow(owner);
  FreeLibrary(svc);
  QVFormDeletePInfo(page);
  QV40Free(m);
  QV40Free(config);
}

// A devmode's overlay through the forms service: confirmed for its page
// only when the service knows the form, and the data of printing over it
// or of creating it written into the devmode.
TEST_F(FormExports40, OverlayConfirmationAndData) {
  // The form index is removed before and after, so neither earlier forms nor the one made here
  // influence another test.
  std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
  PQVUIDATA r = FillUiData(printer_, nullptr, QV_UI_DOCUMENT);
  ASSERT_NE(r, nullptr);
  PQVFORMPINFO40 page = QVFormPageRecord(QVModule40(), r->pModel, r->pDevmode);
  ASSERT_NE(page, nullptr);
  HMODULE svc = QVLoadDLL40(printer_, QV40_FORMSVC_DLL);
  ASSERT_NE(svc, nullptr);
  auto create = reinterpret_cast<PFN_QVCreateFormDlg>(reinterpret_cast<void*>(GetProcAddress(svc, "QVCreateFormDlg")));
  LONG form = 0;
  WORD kind = 0, level = 3;
  // Without an owner window and without any scripted step the call still creates a form, returns 1
  // and writes the form's number, which the overlay fields below refer to.
  ASSERT_EQ(create(nullptr, reinterpret_cast<PQVFORMPINFO>(page), 0, "", &form, &kind, &level), 1);
  FreeLibrary(svc);
  QVFormDeletePInfo(page);
  ASSERT_GT(form, 0);
  // dm points into the record r, so it is valid only until FreeUiData.
  PQVDEVMODE40 dm = r->pDevmode;
  dm->ovlOn = 1;
  dm->ovlForm = form;
  dm->ovlKind = 1;
  EXPECT_EQ(QVFormConfirm(QVModule40(), nullptr, printer_, dm, r->pModel), 1);
  EXPECT_EQ(QVFormSetDatas(QVModule40(), printer_, dm, r->pModel), 1);
  EXPECT_NE(std::string(dm->ovlFileName).find(".GVX"), std::string::npos) << dm->ovlFileName;
  EXPECT_NE(dm->ovlPlacement, 0);
  // A form the service does not know.
  dm->ovlForm = form + 100;
  EXPECT_EQ(QVFormConfirm(QVModule40(), nullptr, printer_, dm, r->pModel), 0);
  // For kind 1 an unknown form is no failure: the call returns 1 but empties the file name, size,
  // placement and resolution, so that nothing of the form confirmed before stays in the devmode.
  // With kind 2 the same form makes it return 0.
  EXPECT_EQ(QVFormSetDatas(QVModule40(), printer_, dm, r->pModel), 1);
  EXPECT_STREQ(dm->ovlFileName, "");
  EXPECT_EQ(dm->ovlFileSize, 0u);
  EXPECT_EQ(dm->ovlPlacement, 0);
  EXPECT_EQ(dm->ovlResolution, 0);
  dm->ovlKind = 2;
  EXPECT_EQ(QVFormSetDatas(QVModule40(), printer_, dm, r->pModel), 0);
  FreeUiData(r);
  std::remove((KrtStateDir("formsvc") + "/forms.idx").c_str());
}

// The type depends on the extension with its dot, in either case: "GVY" alone is no match, while
// ".gvy" with nothing before it is.
TEST_F(FormExports40, OverlayFileTypeAndDataSize) {
  struct Type {
    const char* path;
    INT type;
  } types[] = {{"C:\\forms\\a.GVX", 1}, {"form.gvy", 2}, {"x.Gvx", 1}, {"a.GVZ", 0}, {"GVY", 0}, {".gvy", 2},
               {"", 0}};
  for (const Type& t : types) EXPECT_EQ(QVFormGetFileType(t.path), t.type) << t.path;
  EXPECT_EQ(QVFormGetFileType(nullptr), 0);
  const std::string dir = KrtStateDir("overlay-files");
  auto write = [&](const std::string& name, std::vector<BYTE> bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  // A .gvx counts in full. A .gvy begins with its header length as four little-endian bytes, which
  // is subtracted: head.gvy has 22 bytes and a header of 16, leaving 6. With fewer than four bytes
  // there is no length to read and the whole file counts.
  struct Size {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD size;
  } sizes[] = {
      {"plain.gvx", std::vector<BYTE>(100, 1), 100},
      {"head.gvy", {16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 6},
      {"claims.gvy", {200, 0, 0, 0, 1, 2, 3}, 0},  // a header longer than the file
      {"short.gvy", {1, 2}, 2},                    // no header to read
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.name);
    const std::string path = write(s.name, s.bytes);
    EXPECT_EQ(GetFileSize(path.c_str()), s.size);
  }
  EXPECT_EQ(GetFileSize((dir + "/missing.gvx").c_str()), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
