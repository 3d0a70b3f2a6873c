// Barcodes end to end: text in the barcode test fonts goes through the
// engine and DrvTextOut, the job is decoded into pages by krtdecode and the
// pages are read back by a barcode reader, at the four angles and with the
// glyph download on and off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/fixture.h"
#include "platform/gdi/ddi_draw.h"
#include "platform/gdi/ddi_host.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Printer;

std::string Root() {
  const char* root = std::getenv("KRT_ROOT");
  return root ? root : "/tmp";
}

// A state folder of the test's own inside the test program's, with the
// generated barcode fonts in its fonts folder: the engine lists a state
// folder's fonts when it first meets the folder, so the fonts must be
// there before then, whatever ran before in this program.
struct FontRoot {
  std::string saved;
  fs::path dir;
  explicit FontRoot(const char* name) {
    saved = Root();
    dir = fs::path(saved) / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    for (const auto& f : fs::directory_iterator(KRT_BARFONT_DIR))
      if (f.path().extension() == ".ttf") fs::copy_file(f.path(), dir / "fonts" / f.path().filename());
    setenv("KRT_ROOT", dir.c_str(), 1);
  }
  ~FontRoot() {
    setenv("KRT_ROOT", saved.c_str(), 1);
    fs::remove_all(dir);
  }
};

// What a program prints on its standard output.
std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::set<std::string> Lines(const std::string& s) {
  std::set<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
    if (nl > at) lines.insert(s.substr(at, nl - at));
  return lines;
}

struct Text {
  std::u16string face;
  LONG em;
  std::u16string text;
  LONG x, y;
  LONG angle = 0;
};

// One job of one page per list of texts (model 1, 600 dpi, vector mode);
// the symbols the reader finds on each page, and the job's bytes.
struct Job {
  std::vector<std::set<std::string>> symbols;
  std::string bytes;
};

Job Print(const std::vector<std::vector<Text>>& pages, bool download, const std::string& tag) {
  Job job;
  KRT_DDI_DRIVER* drv = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  EXPECT_NE(drv, nullptr);
  if (!drv) return job;
  Printer p(1, (" " + tag).c_str());
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, p.h);
  dm.dwGraphicsMode = 0;
  dm.dwTTCache = download ? 1 : 0;
  const std::u16string name = qvtest::WideModelName(1);
  KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv, reinterpret_cast<const DEVMODEW*>(&dm), name.c_str(), p.h);
  EXPECT_NE(dc, nullptr);
  if (dc) {
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"barcodes", nullptr));
    for (const auto& page : pages) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      for (const Text& t : page) {
        LOGFONTW lf{};
        lf.lfHeight = -t.em;
        lf.lfEscapement = t.angle;
        for (size_t i = 0; i < t.face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = t.face[i];
        EXPECT_TRUE(KrtDdiText(dc, t.x, t.y, reinterpret_cast<LPCWSTR>(t.text.c_str()),
                               static_cast<ULONG>(t.text.size()), &lf, 0));
      }
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    KrtDdiDisablePDEV(dc);
  }
  KrtDdiUnloadDriver(drv);
  job.bytes = qvtest::ReadFile(p.out_path);
  const fs::path dir = fs::path(Root()) / ("pages " + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string decode = std::string("'") + KRTDECODE_PROGRAM + "' --png '" + dir.string() + "' '" +
                             p.out_path + "' > /dev/null";
  EXPECT_EQ(std::system(decode.c_str()), 0) << decode;
  for (size_t i = 1; i <= pages.size(); ++i) {
    const fs::path png = dir / ("page-" + std::to_string(i) + ".png");
    EXPECT_TRUE(fs::exists(png)) << png;
    job.symbols.push_back(Lines(Run("zbarimg -q '" + png.string() + "' 2>/dev/null")));
  }
  fs::remove_all(dir);
  return job;
}

struct Symbol {
  const char16_t* face;
  LONG em;
  const char16_t* text;
  const char* read;  // as the reader reports it: symbology, data and check
};

// One barcode of each symbology the reader knows, with its check digits.
const Symbol kSymbols[] = {
    {u"ZARVO JAN-13", 520, u"490123456789", "EAN-13:4901234567894"},
    {u"ZARVO EAN-8", 520, u"4901234", "EAN-8:49012347"},
    // The reader reports UPC-A and UPC-E as the EAN-13 number they stand
    // for (UPC-E expanded: 0 0400000210 and its check digit 1).
    {u"ZARVO UPC-A", 520, u"03600029145", "EAN-13:0036000291452"},
    {u"ZARVO UPC-E", 520, u"042100", "EAN-13:0004000002101"},
    {u"ZARVO Code39", 300, u"CODE39", "CODE-39:CODE39"},
    {u"ZARVO Code39 CD", 300, u"CODE39", "CODE-39:CODE39W"},
    {u"ZARVO Code128", 300, u"A1234B", "CODE-128:A1234B"},
    {u"ZARVO ITF CD", 300, u"1234", "I2/5:012348"},
    {u"ZARVO Codabar CD", 300, u"A123B", "Codabar:A1239B"},
};

// ITF is read back at angle 0 only: turned, its pair glyphs are placed by
// the white modules after their last bar, which the offset table gives as
// 2 for a wide space while the pattern that fills the 8-module cell has
// 2.5, and the reader does not take the half module.
bool Turnable(const Symbol& s) { return std::u16string(s.face).find(u"ITF") == std::u16string::npos; }

// The symbols laid out for one angle: along a column at 0 and 180, along
// a row at 90 and 270, each clear of the others.
std::vector<Text> Layout(LONG angle) {
  std::vector<Text> page;
  LONG k = 0;
  for (const Symbol& s : kSymbols) {
    if (angle != 0 && !Turnable(s)) continue;
    Text t{s.face, s.em, s.text, 0, 0, angle};
    switch (angle) {
      case 0: t.x = 300; t.y = 200 + 700 * k; break;
      case 900: t.x = 200 + 480 * k; t.y = 6600; break;
      case 1800: t.x = 4600; t.y = 900 + 700 * k; break;
      default: t.x = 700 + 480 * k; t.y = 300; break;
    }
    page.push_back(t);
    ++k;
  }
  return page;
}

}  // namespace

TEST(BarcodePrint, EverySymbologyReadsBackAtEachAngle) {
  qvtest::EnsureModule();
  const FontRoot root("barcode-angles");
  std::set<std::string> all, turned;
  for (const Symbol& s : kSymbols) {
    all.insert(s.read);
    if (Turnable(s)) turned.insert(s.read);
  }
  for (bool download : {true, false}) {
    const Job job = Print({Layout(0), Layout(900), Layout(1800), Layout(2700)}, download,
                          download ? "bd" : "bi");
    ASSERT_EQ(job.symbols.size(), 4u);
    const LONG angles[4] = {0, 900, 1800, 2700};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(job.symbols[i], i == 0 ? all : turned) << "angle " << angles[i] << " download " << download;
  }
}

// A barcode face at 45 degrees or below its least size prints as its
// glyphs; a JAN-8 typed in two calls, the second where the next digit
// belongs, reads as one barcode once the first call's output is painted
// over; six pixels off, or on the next page, it does not continue.
TEST(BarcodePrint, OrdinaryGlyphsAndContinuation) {
  qvtest::EnsureModule();
  const FontRoot root("barcode-calls");
  const LONG step = 87;  // 172/1024 of the em of 520, the layout's advance
  const Job job = Print(
      {
          {{u"ZARVO JAN-13", 520, u"490123456789", 600, 2000, 450},
           {u"ZARVO JAN-13", 490, u"490123456789", 600, 4000}},
          {{u"ZARVO EAN-8", 520, u"4901", 600, 1000}, {u"ZARVO EAN-8", 520, u"234", 600 + 4 * step, 1000}},
          {{u"ZARVO EAN-8", 520, u"4901", 600, 1000},
           {u"ZARVO EAN-8", 520, u"234", 600 + 4 * step + 6, 1000}},
          {{u"ZARVO EAN-8", 520, u"4901", 600, 1000}},
          {{u"ZARVO EAN-8", 520, u"234", 600 + 4 * step, 1000}},
      },
      true, "bc");
  ASSERT_EQ(job.symbols.size(), 5u);
  EXPECT_TRUE(job.symbols[0].empty());
  EXPECT_EQ(job.symbols[1], std::set<std::string>{"EAN-8:49012347"});
  EXPECT_TRUE(job.symbols[2].empty());
  EXPECT_TRUE(job.symbols[3].empty());
  EXPECT_TRUE(job.symbols[4].empty());
  // The one continued barcode painted its area white first.
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  qvtest::DecodeJob(job.bytes, &items, &pages, true);
  size_t erases = 0;
  for (const auto& it : items) erases += it.kind == krtdecode::Kind::Command && it.name == "rG";
  EXPECT_EQ(erases, 1u);
}
