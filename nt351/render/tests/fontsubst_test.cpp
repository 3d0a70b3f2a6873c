// Font substitution at print time, on TrueType fonts the engine realises
// from renamed copies of free fonts made in the test's own state folder:
// the device font chosen by family or by the substitution table (the
// printer's, else the model's), the style score, and the bytes both
// substitution writers send through DrvTextOut.
#include "nt351/render/core/fontsubst.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nt351/render/core/gstate.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/fonts.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "nt351/render/tests/testpdev.h"
#include "nt351/render/textout.h"
#include "platform/base/paths.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ttfont.h"
#include "platform/spooler/spooler.h"
#include "tools/streamdecode/streamdecode.h"

namespace {

using qvtest::Printer;

std::string* g_out = nullptr;
BOOL Capture(HANDLE, LPVOID buf, DWORD n, LPDWORD written) {
  g_out->append(static_cast<const char*>(buf), n);
  *written = n;
  return TRUE;
}


// Renamed copies of the Liberation fonts: "Arial" and "Courier New" in four
// styles, "Courier SWC" (a device face's name) upright.
const char kMakeFonts[] = R"PY(
import sys
from fontTools.ttLib import TTFont
out = sys.argv[1]
base = "/usr/share/fonts/truetype/liberation2/"
styles = {"Regular": "Regular", "Bold": "Bold", "Italic": "Italic", "BoldItalic": "Bold Italic"}
jobs = [("LiberationSans", "Arial", list(styles)), ("LiberationMono", "Courier New", list(styles)),
        ("LiberationMono", "Courier SWC", ["Regular"])]
for src, family, kinds in jobs:
    for kind in kinds:
        f = TTFont(base + src + "-" + kind + ".ttf")
        for rec in f["name"].names:
            if rec.nameID in (1, 16, 21):
                rec.string = family
            elif rec.nameID == 4:
                rec.string = family if kind == "Regular" else family + " " + styles[kind]
            elif rec.nameID in (3, 6, 20):
                rec.string = (family + "-" + kind).replace(" ", "")
        f.save(out + "/" + family.replace(" ", "") + "-" + kind + ".ttf")
)PY";

const ULONG kCourierSWC = 1, kCourierSWCBoldItalic = 4, kDutch = 5, kSwiss = 9, kRibbon = 23;

QVTTSENTRY Entry(const std::u16string& tt, const std::u16string& dev) {
  QVTTSENTRY e{};
  for (size_t i = 0; i < tt.size() && i < 31; ++i) e.szTTFace[i] = tt[i];
  for (size_t i = 0; i < dev.size() && i < 31; ++i) e.szDevFace[i] = dev[i];
  return e;
}

class FontSubst : public ::testing::Test {
 protected:
  void SetUp() override {
    // A state folder of the test's own, whose fonts/ holds the copies.
    const char* outer = std::getenv("KRT_ROOT");
    ASSERT_NE(outer, nullptr);
    saved = outer;
    root = saved + "/subst";
    const std::string fonts = root + "/fonts";
    KrtMakeDirs(fonts);
    if (!std::ifstream(fonts + "/CourierSWC-Regular.ttf")) {
      const std::string script = root + "/makefonts.py";
      std::ofstream(script) << kMakeFonts;
      ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + fonts).c_str()), 0);
    }
    setenv("KRT_ROOT", root.c_str(), 1);
    // A printer of its own, without a table from an earlier test.
    KrtDeletePrinter((std::string(qvtest::ModelName(1)) + " subst").c_str());
    printer = std::make_unique<Printer>(1, " subst");
    qvtest::EnsureModule();
    pdev = QVNewTestPDev();
    ASSERT_NE(pdev, nullptr);
    pdev->hPrinter = printer->h;
    pdev->substSelector = 1;
    pdev->job.fontSubst = 2;
    ASSERT_EQ(QVTestTextDevice(pdev), 49);
    g_out = &out;
    g_pfnQVWritePrinter = Capture;
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    so.iType = STYPE_DEVICE;
    const RECTL page{0, 0, pdev->page.printWidth, pdev->page.printHeight};
    clip = KrtClipCreate(nullptr, 0, &page);
    black = KrtBrushCreateSolid(0);
  }
  void TearDown() override {
    for (STROBJ* s : strs) KrtEngFreeStrObj(s);
    KrtClipDelete(clip);
    KrtBrushDelete(black);
    g_pfnQVWritePrinter = WritePrinter;
    g_out = nullptr;
    if (pdev) {
      QVLocFreeIFIMetrics(pdev, 1);
      QVFreeDashCache(QVDevice(pdev));
      QVFreeTestPDev(pdev);
    }
    const std::string name = printer ? printer->name : "";
    printer.reset();
    if (!name.empty()) KrtDeletePrinter(name.c_str());
    if (!saved.empty()) setenv("KRT_ROOT", saved.c_str(), 1);
  }
  // The engine's string of a text request in a TrueType face.
  STROBJ* Str(const char16_t* face, const std::u16string& text, FONTOBJ** pfo, LONG weight = FW_NORMAL,
              bool italic = false, LONG em = 60, LONG escapement = 0) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.x = 500;
    op.y = 500;
    op.text = text;
    op.lf.lfHeight = -em;
    op.lf.lfWeight = weight;
    op.lf.lfItalic = italic ? 1 : 0;
    op.lf.lfEscapement = escapement;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) op.lf.lfFaceName[i] = face[i];
    op.rect = RECTL{0, 0, 2000, 2000};
    STROBJ* s = KrtEngTextStrObj(op, POINTL{0, 0}, pfo);
    EXPECT_NE(s, nullptr);
    if (s) strs.push_back(s);
    return s;
  }
  // The printer's table: a count value of cbCount bytes and the entries.
  void Table(const std::vector<QVTTSENTRY>& entries, DWORD count, DWORD cbCount = 4) {
    BYTE c[8] = {};
    std::memcpy(c, &count, 4);
    ASSERT_EQ(SetPrinterDataW(printer->h, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"QVNumberTTSTable")),
                              REG_DWORD, c, cbCount),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<QVTTSENTRY> copy = entries;
    ASSERT_EQ(SetPrinterDataW(printer->h, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"QVTTSTable")), REG_BINARY,
                              reinterpret_cast<LPBYTE>(copy.data()),
                              static_cast<DWORD>(copy.size() * sizeof(QVTTSENTRY))),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::string Run(const std::function<void()>& f) {
    QVFlushChnl(&pdev->chnl);
    out.clear();
    f();
    QVFlushChnl(&pdev->chnl);
    return qvtest::Listing(out);
  }
  BOOL Text(STROBJ* s, FONTOBJ* f) {
    POINTL org{0, 0};
    return DrvTextOut(&so, s, f, clip, nullptr, nullptr, black, nullptr, &org, 0x0D0D);
  }
  std::string saved, root;
  std::unique_ptr<Printer> printer;
  PQVPDEV351 pdev = nullptr;
  SURFOBJ so{};
  CLIPOBJ* clip = nullptr;
  BRUSHOBJ* black = nullptr;
  std::vector<STROBJ*> strs;
  std::string out;
};

TEST_F(FontSubst, DeviceFontChosen) {
  struct Row {
    const char* what;
    const char16_t* face;
    LONG weight;
    bool italic;
    LONG want;
  } rows[] = {
      {"no table: the model's pairs, the regular variant", u"Arial", FW_NORMAL, false, kSwiss},
      {"bold italic: the variant that needs no simulation", u"Courier New", FW_BOLD, true, kCourierSWCBoldItalic},
      {"a device family's own name", u"Courier SWC", FW_NORMAL, false, kCourierSWC},
      {"a face no table names", u"DejaVu Sans", FW_NORMAL, false, 0},
  };
  for (const Row& r : rows) {
    FONTOBJ* f = nullptr;
    ASSERT_NE(Str(r.face, u"A", &f, r.weight, r.italic), nullptr);
    EXPECT_EQ(QVGetSubstFontID(pdev, f), r.want) << r.what;
  }
  // The scores behind the bold italic choice.
  FONTOBJ* f = nullptr;
  Str(u"Courier New", u"A", &f, FW_BOLD, true);
  const IFIMETRICS* tt = FONTOBJ_pifi(f);
  EXPECT_EQ(QVCheckFontAttribute(tt, QVFontRecord(pdev, 4)->pIFI, f), 3);
  EXPECT_EQ(QVCheckFontAttribute(tt, QVFontRecord(pdev, 2)->pIFI, f), 19);
  EXPECT_EQ(QVCheckFontAttribute(tt, QVFontRecord(pdev, 3)->pIFI, f), 35);
}

TEST_F(FontSubst, PrinterTable) {
  FONTOBJ* f = nullptr;
  Str(u"Arial", u"A", &f);
  const std::vector<QVTTSENTRY> toDutch = {Entry(u"Times New Roman", u"Swiss721 SWM"), Entry(u"Arial", u"Dutch801 SWM")};
  struct Row {
    const char* what;
    std::vector<QVTTSENTRY> entries;
    DWORD count, cbCount;
    LONG want;
  } rows[] = {
      {"the printer's table", toDutch, 2, 4, kDutch},
      {"count 0: the model's table", toDutch, 0, 4, kSwiss},
      {"a count of other than 4 bytes: the model's table", toDutch, 2, 2, kSwiss},
      {"count 3 with two entries: nothing", toDutch, 3, 4, 0},
      {"count 1 with two entries: nothing", toDutch, 1, 4, 0},
      {"a count past any table: nothing", toDutch, 0x40000000, 4, 0},
      // A table cleared by a settings page: one entry that names no face.
      {"one blank entry: nothing", {Entry(u"", u"")}, 1, 4, 0},
  };
  for (const Row& r : rows) {
    Table(r.entries, r.count, r.cbCount);
    EXPECT_EQ(QVGetSubstFontID(pdev, f), r.want) << r.what;
  }
  // Names fill their 32 characters without an end: compared within them.
  QVTTSENTRY full = Entry(u"", u"");
  for (int i = 0; i < 32; ++i) full.szTTFace[i] = full.szDevFace[i] = u'A';
  Table({full}, 1);
  EXPECT_EQ(QVGetSubstFontID(pdev, f), 0);
}

TEST_F(FontSubst, SubstitutedStringBytes) {
  // Arial in Swiss721 SWM at its own size, glyph by glyph; the euro sign
  // has no device code and prints as a dot. The fill rule, colour and logic
  // mode of the first string come before its glyphs.
  FONTOBJ* f = nullptr;
  STROBJ* s = Str(u"Arial", u"A\u20ACB", &f);
  ASSERT_NE(s, nullptr);
  const std::string got = Run([&] { EXPECT_TRUE(Text(s, f)); });
  const GLYPHPOS* g = s->pgp;
  auto at = [&](int i) { return std::to_string(g[i].ptl.x) + "X " + std::to_string(g[i].ptl.y) + "Y"; };
  EXPECT_EQ(got, "82;0ssF 1spF 2tfF 0stF 0weF 60hmF 0slF 0roF 0;0coP 0irG 1;0;100spE 3;184wfE " + at(0) + " " + at(0) + " [A] " +
                     at(1) + " [.] " + at(2) + " [B]")
      << got;
  // The same string again: nothing selected.
  const std::string again = Run([&] { EXPECT_TRUE(Text(s, f)); });
  EXPECT_EQ(again.find("ssF"), std::string::npos) << again;
  EXPECT_EQ(again.find("hmF"), std::string::npos) << again;
}

TEST_F(FontSubst, BoldGlyphByGlyphRunsFourPasses) {
  // Arial bold in a device face without bold: four passes, each later one
  // starting a pixel off the kept position, the others at their glyphs.
  Table({Entry(u"Arial", u"Ribbon 131 SWC")}, 1);
  FONTOBJ* f = nullptr;
  STROBJ* s = Str(u"Arial", u"AB", &f, FW_BOLD);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(QVGetSubstFontID(pdev, f), kRibbon);
  const std::string got = Run([&] { EXPECT_TRUE(Text(s, f)); });
  const std::string b = std::to_string(s->pgp[1].ptl.x) + "X " + std::to_string(s->pgp[1].ptl.y) + "Y";
  const std::string a = std::to_string(s->pgp[0].ptl.x) + "X " + std::to_string(s->pgp[0].ptl.y) + "Y";
  EXPECT_NE(got.find(a + " " + a + " 1mP [A] " + b + " [B] 1;0cP -1V [A] " + b + " [B] 1;0cP 1H [A] " + b +
                     " [B] 1;0cP 1H -1V [A] " + b + " [B]"),
            std::string::npos)
      << got;
}

TEST_F(FontSubst, FixedPitchRunsSendHalfTheIncrementForward) {
  FONTOBJ* f = nullptr;
  ASSERT_NE(Str(u"Courier New", u"AB", &f), nullptr);
  const QVFONTREC* r = QVFontRecord(pdev, kCourierSWC);
  const QVDEVFONT rec{r->number, r->codeTableId, r->vertical, r->pIFI, r->cmd, r->cmdLength};
  const std::u16string text = u"AB";
  struct {
    FLONG accel;
    const char* want;
  } cases[] = {{SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL, "18;0pP [AB] 0X 0Y"},
               {SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | SO_REVERSED, "-36;0pP [AB] 0X 0Y"},
               {SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL, "0;18pP [AB] 0X 0Y"}};
  for (const auto& c : cases) {
    STROBJ str{};
    str.cGlyphs = 2;
    str.flAccel = c.accel;
    str.ulCharInc = 36;
    EXPECT_EQ(Run([&] {
                EXPECT_TRUE(QVSubstFastWriteStrings(QVDevice(pdev), 2, f, &str, &rec, FONTOBJ_pifi(f),
                                                    FONTOBJ_pxoGetXform(f), reinterpret_cast<LPCWSTR>(text.c_str()),
                                                    nullptr));
              }),
              c.want);
  }
  // The batch's own characters only: a count of one writes one.
  STROBJ one{};
  one.flAccel = SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL;
  one.ulCharInc = 36;
  EXPECT_EQ(Run([&] {
              QVSubstFastWriteStrings(QVDevice(pdev), 1, f, &one, &rec, FONTOBJ_pifi(f), FONTOBJ_pxoGetXform(f),
                                      reinterpret_cast<LPCWSTR>(text.c_str()), nullptr);
            }),
            "18;0pP [A] 0X 0Y");
  // No text fails.
  EXPECT_FALSE(QVSubstFastWriteStrings(QVDevice(pdev), 1, f, &one, &rec, FONTOBJ_pifi(f), FONTOBJ_pxoGetXform(f),
                                       nullptr, nullptr));
}

}  // namespace
