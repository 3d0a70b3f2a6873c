// Whole jobs through rendr40: the job-control header, the page set-up, the
// raster page in strips, the page layout steps and the records for the
// user-mode driver module, checked write by write.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt40/render/layout40.h"
#include "nt40/render/ttcache40.h"
#include "nt40/render/tests/fixture40.h"
#include "platform/base/paths.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace qv40test {
namespace {

// The job's spooler writes, each as the bytes it delivered.
std::vector<std::string> Writes() {
  std::vector<std::string> out;
  const ULONG total = KrtEngWrittenBytes(nullptr, 0);
  std::string all(total, '\0');
  KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(all.data()), total);
  size_t at = 0;
  KRT_ENGWRITE w{};
  for (ULONG i = 0; KrtEngWriteCall(i, &w); ++i) {
    out.push_back(all.substr(at, w.taken));
    at += w.taken;
  }
  return out;
}

// The job as a list: records "R<code>/<value>" (a form name after a
// colon), and the commands named in `keep` with their parameters
// ("loE 100;100"); every record must have come in a write of its own.
std::vector<std::string> Trace(const std::vector<std::string>& writes, std::initializer_list<const char*> keep) {
  std::vector<std::string> out;
  for (const std::string& w : writes) {
    std::vector<krtdecode::Item> items;
    std::string err;
    EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(w.data()), w.size(), &items, &err, true))
        << err;
    for (const auto& it : items) {
      if (it.kind == krtdecode::Kind::Record) {
        EXPECT_EQ(items.size(), 1u) << "a record shares a write";
        std::string r = "R" + it.params[0] + "/" + it.params[1];
        if (!it.data.empty()) r += ":" + std::string(it.data.begin(), it.data.end() - 1);
        out.push_back(r);
        continue;
      }
      if (it.kind != krtdecode::Kind::Command) continue;
      for (const char* k : keep) {
        if (it.name != k) continue;
        std::string c = it.name;
        for (size_t j = 0; j < it.params.size(); ++j) c += (j ? ";" : " ") + it.params[j];
        out.push_back(c);
      }
    }
  }
  return out;
}

const char kGS = 0x1D;
std::string G(const char* cmd) { return std::string(1, kGS) + cmd; }
std::string Um(DWORD code, DWORD value) {
  std::string r = "begin ";
  for (DWORD v : {code, value})
    for (int k = 0; k < 4; ++k) r += static_cast<char>((v >> (8 * k)) & 0xFF);
  return r;
}

class Job40Test : public Rendr40Test {
 protected:
  QVDEVMODE40 Raster(HANDLE h) {
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags |= QV40F_RASTER;
    return dm;
  }
  KRT_DDI_PDEV* Dc(HANDLE h, const QVDEVMODE40& dm) {
    KRT_DDI_PDEV* p = KrtDdiCreateDC(drv_, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, h);
    if (p) pdevs_.push_back(p);
    return p;
  }
  // Prints `pages` pages (each drawn by draw(dc, page)) and returns the
  // spooler writes of the job.
  template <typename Draw>
  std::vector<std::string> Run(HANDLE h, const QVDEVMODE40& dm, int pages, Draw draw) {
    KRT_DDI_PDEV* dc = Dc(h, dm);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (dc == nullptr) return {};
    KrtEngWriteReset();
    // Every surface lock the job takes, the driver's and the engine's, is
    // given back by its end, and none is deleted locked.
    const LONG held = KrtEngLockedCount(), deletedLocked = KrtEngDeletedLockedCount();
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"t", nullptr));
    for (int i = 0; i < pages; ++i) {
      EXPECT_TRUE(KrtDdiStartPage(dc));
      draw(dc, i);
      EXPECT_TRUE(KrtDdiSendPage(dc));
    }
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    EXPECT_EQ(KrtEngLockedCount(), held) << "locks left at the job's end";
    EXPECT_EQ(KrtEngDeletedLockedCount(), deletedLocked) << "surfaces deleted while locked";
    return Writes();
  }
  std::vector<std::string> Run(HANDLE h, const QVDEVMODE40& dm, int pages) {
    return Run(h, dm, pages, [](KRT_DDI_PDEV*, int) {});
  }
};

void Black(KRT_DDI_PDEV* dc, RECTL r) {
  KRT_DRAWSTYLE st{0, 0, TRUE, 0};
  EXPECT_TRUE(KrtDdiRectangle(dc, &r, &st));
}

using Lines = std::vector<std::string>;

TEST_F(Job40Test, FirstAndLaterSetUpWriteByWrite) {
  HANDLE h = Printer(1);
  const auto w = Run(h, Raster(h), 2, [](KRT_DDI_PDEV* dc, int page) {
    if (page == 0) Black(dc, RECTL{100, 100, 300, 150});
  });
  const std::string header =
      "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n@VKT SET RS=FN PU=AU PS=A4 ZO=OFF EC=ON SZ=OFF RI=ON SN=OFF PK=NM DL=3"
      " DX=OFF TO=0 LO=0\n@VKT EN LA=VX/SHEET\n";
  const std::string setup = header + G("rhE") + G("0;.12muE") + G("2;600;600drE") + G("0;600;600drE") + G("0csE") +
                            G("2tsE") + G("1;45;106htmE") + G("1mmE") + G("160isE") + G("5iaF") + G("5ipP") +
                            G("160imM") + G("14psE") + G("0poE") + G("1cmE") + G("0alfP") + G("0affP") + G("0boP") +
                            G("0abP") + G("160ilG") + G("0bcI") + G("0sarG") + G("1pmP");
  const std::string origin = G("100;100loE") + G("0;0;4760;6816caE");
  const std::string eject = G("1coO") + "\x0c";
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(w[0], setup);
  EXPECT_EQ(w[1], Um(20, 0));
  // Page 1: black selected for images, the halftone screen, the strips'
  // code (the pen where they are black, the page kept where white), and
  // the strip's black box as one row-coded image at its place.
  ASSERT_GT(w[2].size(), origin.size());
  EXPECT_EQ(w[2].substr(0, origin.size()), origin);
  const std::string img = w[2].substr(origin.size());
  const std::string prologue = G("1;0;100spE") + G("1;45;106htmE") + G("3;184wfE") + G("96X") + G("100Y") +
                               G("4;208;50;0brI");
  EXPECT_EQ(img.substr(0, prologue.size()), prologue);
  EXPECT_EQ(img.substr(img.size() - eject.size() - 4), G("erI") + eject);
  EXPECT_EQ(w[3], Um(30, 0));
  // Page 2, blank: the short set-up and the page end, no image.
  EXPECT_EQ(w[4], G("1cmE"));
  EXPECT_EQ(w[5], Um(20, 0));
  EXPECT_EQ(w[6], origin + G("1;45;106htmE") + eject);
  EXPECT_EQ(w[7], Um(30, 0));
  EXPECT_EQ(w[8], G("rhE") + "\x1b\x01@VKT \n\x1b\x01@VKT \n");

  // The pages as the printer draws them.
  std::string all;
  for (const auto& s : w) all += s;
  std::vector<krtdecode::Item> items;
  std::vector<krtdecode::Page351> pages;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(all.data()), all.size(), &items, &err, true))
      << err;
  ASSERT_TRUE(krtdecode::DecodePages351(items, &pages, &err)) << err;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(pages[0].Black(100, 100));
  EXPECT_TRUE(pages[0].Black(299, 149));
  EXPECT_FALSE(pages[0].Black(300, 150));
  EXPECT_FALSE(pages[0].Black(99, 100));
  EXPECT_EQ(pages[1].images, 0u);
}

TEST_F(Job40Test, SheetsAndBooklets) {
  HANDLE h = Printer(1);
  const QVDEVMODE40 base = Raster(h);
  struct Case {
    const char* what;
    WORD kind, order, option;
    int pages;
    Lines trace;
  };
  // Page 2 of a 2-up sheet of order 4 goes right by half the page height
  // (3508); a booklet ejects at sheet pages 3 and 4 and a half-filled sheet
  // at the document end.
  const Case cases[] = {
      {"2-up order 4", 1, 4, 0, 2,
       {"poE 1", "R20/0", "loE 100;100", "R30/0", "R20/0", "loE 3608;100", "coO 1", "R30/0"}},
      {"booklet of 4", 2, 0, 0, 4,
       {"R10/11", "poE 1", "R20/0", "loE 100;100", "R30/0", "R20/0", "loE 3608;100", "R30/0", "R20/0",
        "loE 100;100", "coO 1", "R30/0", "R20/0", "loE 3608;100", "coO 1", "R30/0", "R50/0"}},
      {"booklet of 6, option 1", 2, 0, 1, 6,
       {"R10/12", "poE 1", "R20/0", "loE 3608;100", "R30/0", "R20/0", "loE 100;100", "R30/0", "R20/0",
        "loE 3608;100", "coO 1", "R30/0", "R20/0", "loE 100;100", "coO 1", "R30/0", "R20/0", "loE 3608;100",
        "R30/0", "R20/0", "loE 100;100", "R30/0", "coO 1", "R50/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVDEVMODE40 dm = base;
    dm.layoutFlags |= QV40L_NUP;
    dm.layoutKind = c.kind;
    dm.layoutOrder = c.order;
    dm.layoutOption = c.option;
    EXPECT_EQ(Trace(Run(h, dm, c.pages), {"poE", "loE", "coO"}), c.trace);
  }
}

TEST_F(Job40Test, OverlayUnderTheContentOnTwoPages) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = Raster(h);
  dm.ovlOn = 1;
  dm.ovlKind = 1;
  dm.ovlPlacement = 2;
  dm.ovlMacro = 0xFFFF;
  std::strcpy(dm.ovlFileName, "FORM1.GVX");
  // After each placement the colour space goes out again.
  EXPECT_EQ(Trace(Run(h, dm, 2), {"csE"}),
            (Lines{"R100/101:FORM1.GVX", "csE 0", "R20/0", "R100/105", "R100/106", "csE 0", "R30/0", "R20/0",
                   "R100/106", "csE 0", "R30/0"}));
}

TEST_F(Job40Test, FormCreationInBothVariants) {
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = Raster(h);
  dm.ovlOn = 1;
  dm.ovlKind = 2;
  std::strcpy(dm.ovlFileName, "NEW.GVX");
  // Into the driver module: no job start, header or page end of its own;
  // the creation's end comes after the document end and before the job is
  // closed, so it reaches the printer.
  dm.ovlCreateKind = 0;
  auto w = Run(h, dm, 2);
  EXPECT_EQ(Trace(w, {"rhE", "coO"}), (Lines{"R100/101:NEW.GVX", "R100/103", "R20/0", "R100/104", "R20/0",
                                             "R100/104", "R50/0", "R100/104"}));
  // Into the printer: a normal job that ends with every page.
  dm.ovlCreateKind = 1;
  w = Run(h, dm, 2);
  EXPECT_EQ(Trace(w, {"rhE", "coO"}), (Lines{"rhE", "R20/0", "coO 1", "R30/0", "rhE", "R20/0", "coO 1", "R30/0",
                                             "rhE", "R100/104", "rhE"}));
}

TEST_F(Job40Test, ResetMidJobKeepsTheCellsAndFreesThemOnce) {
  HANDLE h = Printer(2);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.featureFlags |= QV40F_TTCACHE;
  dm.featureFlags &= ~QV40F_RASTER;
  dm.layoutFlags |= QV40L_NUP;
  dm.layoutKind = 1;
  dm.layoutOrder = 4;
  KRT_DDI_PDEV* dc = Dc(h, dm);
  ASSERT_NE(dc, nullptr) << GetLastError();
  KrtEngWriteReset();
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"t", nullptr));
  QVTTCELL40* cells = Rec(dc)->tt.cells;
  ASSERT_NE(cells, nullptr);
  const ULONG limit = Rec(dc)->tt.cellLimit;
  ASSERT_TRUE(KrtDdiStartPage(dc));
  ASSERT_TRUE(KrtDdiSendPage(dc));
  Forget(dc);
  KRT_DDI_PDEV* next = KrtDdiResetPDEV(dc, reinterpret_cast<const DEVMODEW*>(&dm));
  ASSERT_NE(next, nullptr);
  pdevs_.push_back(next);
  EXPECT_EQ(Rec(next)->tt.cells, cells);
  ASSERT_TRUE(KrtDdiStartPage(next));
  ASSERT_TRUE(KrtDdiSendPage(next));
  ASSERT_TRUE(KrtDdiEndDoc(next)) << GetLastError();
  EXPECT_EQ(Rec(next)->tt.cells, nullptr);  // the job end freed them
  // Above 1020 cells the announcement leaves room for the substitutes.
  ASSERT_GE(limit, 1020u);
  const std::string cellsCmd = "ibI " + std::to_string(limit + 3);
  // Both pages start in full with the cells announced; the page after the
  // reset restarts the sheet.
  EXPECT_EQ(Trace(Writes(), {"ibI", "loE"}),
            (Lines{cellsCmd, "R20/0", "loE 100;100", "R30/0", "R40/0", cellsCmd, "R20/0", "loE 100;100", "R30/0"}));
}

TEST_F(Job40Test, EndWithoutAJobAndAFailedWrite) {
  HANDLE h = Printer(1);
  KRT_DDI_PDEV* dc = Dc(h, Raster(h));
  ASSERT_NE(dc, nullptr);
  KrtEngWriteReset();
  auto endDoc = reinterpret_cast<BOOL (*)(SURFOBJ*, FLONG)>(KrtDdiFunction(drv_, INDEX_DrvEndDoc));
  EXPECT_TRUE(endDoc(KrtDdiSurface(dc), 0));
  EXPECT_EQ(KrtEngWriteCount(), 0u);

  // The second write fails: the channel dies, the job runs to its end
  // without another write.
  KrtSpoolerFailWriteAfter(2);
  ASSERT_TRUE(KrtDdiStartDoc(dc, u"t", nullptr));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(KrtDdiStartPage(dc));
    Black(dc, RECTL{0, 0, 500, 500});
    EXPECT_TRUE(KrtDdiSendPage(dc));
  }
  KrtDdiEndDoc(dc);
  EXPECT_EQ(KrtEngWriteCount(), 2u);
  KRT_ENGWRITE w{};
  ASSERT_TRUE(KrtEngWriteCall(1, &w));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(Rec(dc)->chnl.jobId, -1);
}

// The same page printed whole and in bands decodes to the same bits, black
// and halftoned content alike; the band road ends the page after its last
// band.
TEST_F(Job40Test, BandedPageMatchesTheWholePage) {
  HANDLE h = Printer(1);
  const QVDEVMODE40 dm = Raster(h);
  auto draw = [](KRT_DDI_PDEV* dc, int) {
    Black(dc, RECTL{100, 100, 900, 180});
    Black(dc, RECTL{40, 1650, 4700, 1760});  // across a band boundary
    Black(dc, RECTL{3000, 5000, 4700, 6800});
    // Halftoned content across band boundaries: gray fills, a gray
    // outline, a hatch and a gray picture.
    KRT_DRAWSTYLE gray{0, 0, TRUE, 150};
    RECTL a{200, 1690, 2200, 1730}, b{2300, 3390, 4300, 3430};
    EXPECT_TRUE(KrtDdiRectangle(dc, &a, &gray));
    EXPECT_TRUE(KrtDdiRectangle(dc, &b, &gray));
    KRT_DRAWSTYLE pen{9, 90, TRUE, 200};
    const POINTL tri[3] = {{500, 1500}, {1900, 1900}, {300, 3500}};
    EXPECT_TRUE(KrtDdiPolygon(dc, tri, 3, &pen));
    KRT_DRAWSTYLE hatch{3, 0, TRUE, 100};
    hatch.hatch = 6;
    RECTL h{2500, 1600, 3300, 1800};
    EXPECT_TRUE(KrtDdiRectangle(dc, &h, &hatch));
    std::vector<BYTE> ramp(64 * 64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<BYTE>((i % 64) * 4);
    RECTL pic{3500, 3300, 4100, 3500};
    EXPECT_TRUE(KrtDdiImage(dc, &pic, ramp.data(), 64, 64, 64, 8));
  };
  auto pagesOf = [](const std::vector<std::string>& w) {
    std::string all;
    for (const auto& s : w) all += s;
    std::vector<krtdecode::Item> items;
    std::vector<krtdecode::Page351> pages;
    std::string err;
    EXPECT_TRUE(
        krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(all.data()), all.size(), &items, &err, true))
        << err;
    EXPECT_TRUE(krtdecode::DecodePages351(items, &pages, &err)) << err;
    for (const auto& it : items) {
      if (it.kind == krtdecode::Kind::Command) {
        EXPECT_TRUE(krtdecode::IsDriverCommand(it.name)) << it.name;
      }
    }
    return pages;
  };
  const auto whole = pagesOf(Run(h, dm, 2, draw));
  // A page bitmap of a quarter of the page at most: bands of 1704 rows.
  KrtEngSetBitmapLimit(4760 / 8 * 1800);
  KRT_DDI_PDEV* probe = Dc(h, dm);
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(Rec(probe)->banding, 1u);
  EXPECT_EQ(Rec(probe)->bitmapHeight, 1704u);
  // Only the band road ends a banded page.
  auto sendPage = reinterpret_cast<BOOL (*)(SURFOBJ*)>(KrtDdiFunction(drv_, INDEX_DrvSendPage));
  SetLastError(0);
  EXPECT_FALSE(sendPage(KrtDdiSurface(probe)));
  EXPECT_EQ(GetLastError(), 87u);
  const auto w = Run(h, dm, 2, draw);
  const auto banded = pagesOf(w);
  ASSERT_EQ(whole.size(), 2u);
  ASSERT_EQ(banded.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(banded[i].width, whole[i].width);
    EXPECT_EQ(banded[i].height, whole[i].height);
    EXPECT_TRUE(banded[i].bits == whole[i].bits) << "page " << i;
    EXPECT_GT(banded[i].images, whole[i].images);  // the boundary cuts the images
  }
  // The page end after the last band, in its place.
  size_t records = 0;
  for (const auto& s : w) records += s.rfind("begin ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(records, 4u);
  EXPECT_EQ(w[w.size() - 2], Um(30, 0));
}

// A character the text's face has no glyph for prints as its empty box and
// is noted once, on a whole raster page as on one played band by band (the
// text straddles the bands' edge at row 1704).
TEST_F(Job40Test, MissingGlyphsAreNotedOnceOnWholeAndBandedPages) {
  HANDLE h = Printer(1);
  const QVDEVMODE40 dm = Raster(h);
  const auto draw = [](KRT_DDI_PDEV* dc, int) {
    LOGFONTW lf{};
    lf.lfHeight = -120;
    EXPECT_TRUE(KrtDdiText(dc, 300, 1650, u"x\u4E2Dy\u4E2D\u6587", 5, &lf, 0));
  };
  for (ULONGLONG limit : {0ull, 4760ull / 8 * 1800}) {
    SCOPED_TRACE(limit);
    KrtEngSetBitmapLimit(limit);
    Run(h, dm, 1, draw);
    KrtEngSetBitmapLimit(0);
    ASSERT_FALSE(pdevs_.empty());
    EXPECT_EQ(Rec(pdevs_.back())->banding, limit ? 1u : 0u);
    const KRT_TEXTNOTES& n = pdevs_.back()->textNotes;
    EXPECT_EQ(n.chars[KRT_NOTE_BOX], 3u);
    ASSERT_EQ(n.keptCount[KRT_NOTE_BOX], 2u);
    EXPECT_EQ(n.kept[KRT_NOTE_BOX][0], 0x4E2Du);
    EXPECT_EQ(n.kept[KRT_NOTE_BOX][1], 0x6587u);
  }
}

// --- the tables -------------------------------------------------------------------------

// A channel whose sink keeps what it is given.
struct MemChannel {
  QVCHNL chnl{};
  BYTE buf[4096];
  std::string out;
  static INT Write(void* ctx, const BYTE* b, DWORD n, DWORD* written) {
    static_cast<MemChannel*>(ctx)->out.append(reinterpret_cast<const char*>(b), n);
    *written = n;
    return QV_SINK_TAKEN;
  }
  MemChannel() {
    const QVCHNLSINK sink = {Write, nullptr, this};
    QVInitChnl(&chnl, buf, sizeof buf, &sink);
    chnl.jobId = 1;
  }
  std::string Take() {
    QVFlushChnl(&chnl);
    std::string s;
    s.swap(out);
    return s;
  }
};

// A data file is mapped whole, its size given only when asked for; a file
// that is missing or holds nothing maps nothing and leaves no module.
TEST(Layout40, MapfileMapsADataFile) {
  const std::string root = KrtStateRoot();
  const std::string bmp = root + "/mapfile.bmp", empty = root + "/mapfile-empty.bmp";
  const std::string bytes = std::string("BM") + std::string(98, '\x5A');
  std::ofstream(bmp, std::ios::binary) << bytes;
  std::ofstream(empty, std::ios::binary).flush();
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  const std::u16string w = wide(bmp);
  HANDLE module = nullptr;
  PVOID base = nullptr;
  ULONG size = 0;
  ASSERT_TRUE(MAPFILE(reinterpret_cast<LPCWSTR>(w.c_str()), &module, &base, &size));
  EXPECT_NE(module, nullptr);
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(std::string(static_cast<const char*>(base), size), bytes);
  EngFreeModule(module);
  ASSERT_TRUE(MAPFILE(reinterpret_cast<LPCWSTR>(w.c_str()), &module, &base, nullptr));
  EXPECT_EQ(std::memcmp(base, "BM", 2), 0);
  EngFreeModule(module);
  for (const std::string& bad : {root + "/mapfile-missing.bmp", empty}) {
    const std::u16string b = wide(bad);
    module = base = reinterpret_cast<PVOID>(1);
    size = 7;
    EXPECT_FALSE(MAPFILE(reinterpret_cast<LPCWSTR>(b.c_str()), &module, &base, &size)) << bad;
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(size, 7u);
  }
  std::remove(bmp.c_str());
  std::remove(empty.c_str());
}

TEST(Layout40, JobControlItems) {
  const char* const expect[] = {
      "",        "\x1b\x01", "@VKT ",  "SE ",    "SET",    "EN ",    "LA=VX/SHEET", "\n",     " PU=TR1",
      " PS=A4",  " ZO=OFF",  " ZO=80", "",       " RS=FN", " RS=QK", " EC=ON",      " SZ=ON", " SZ=OFF",
      " RI=ON",  " RI=OFF",  " SN=ON", " SN=OFF", " PK=NM", " PK=TH", " PK=TN",     " PK=TR", " PK=TI",
      " DL=3",   " MF=ON",   " WIDEA4=ON", " OU=FD", " OU=FU", " FO=ON FN=7", " FO=OFF", ""};
  MemChannel m;
  for (INT item = 0; item <= 34; ++item) {
    QVLocSendVKT(&m.chnl, item, item == 8 ? "TR1" : item == 9 ? "A4" : nullptr, item == 27 ? 3 : 7);
    EXPECT_EQ(m.Take(), expect[item]) << item;
  }
}

TEST(Layout40, OffsetsAndBinding) {
  MemChannel m;
  // Whole millimetres when every limit is whole, C division toward zero.
  OutputOffset(&m.chnl, " TO=%d", " TO=%s%d.%d", -990, 990, 10, -25);
  EXPECT_EQ(m.Take(), " TO=-2");
  OutputOffset(&m.chnl, " TO=%d", " TO=%s%d.%d", -995, 995, 5, -25);
  EXPECT_EQ(m.Take(), " TO=-2.5");
  OutputOffset(&m.chnl, " LO=%d", " LO=%s%d.%d", -995, 995, 5, 7);
  EXPECT_EQ(m.Take(), " LO=0.7");

  QVPDEV40 p{};
  const SHORT limits[12] = {-990, 990, 10, -990, 990, 10, -990, 990, 10, -990, 990, 10};
  std::memcpy(p.geom.offsetLimits, limits, sizeof limits);
  p.geom.orientation = 1;
  p.geom.leftOffset = 50;
  p.geom.topOffset = 20;
  p.bindingFront = 30;
  p.bindingBack = 70;
  struct Case {
    ULONG flags, edge, kind;
    LONG orientation;
    const char* items;
  };
  const Case cases[] = {
      {0, 0, 0, 1, " DX=OFF TO=2 LO=5"},
      // Right edge: LO = 50 - 30, LB = 50 + 70.
      {QV40LF_DUPLEX, 2, 0, 1, " DX=ON BD=LE LO=2 LB=12 TO=2 TB=2"},
      {QV40LF_DUPLEX, 0, 0, 1, " DX=ON BD=LE LO=8 LB=-2 TO=2 TB=2"},
      {QV40LF_DUPLEX, 1, 0, 1, " DX=ON BD=SE TO=5 TB=-5 LO=5 LB=5"},
      {QV40LF_DUPLEX, 1, 0, 2, " DX=ON BD=LE TO=5 TB=-5 LO=5 LB=5"},
      // Two pages on a sheet turn the binding.
      {QV40LF_DUPLEX | QV40LF_NUP, 1, 1, 1, " DX=ON BD=LE TO=5 TB=-5 LO=5 LB=5"},
      {QV40LF_DUPLEX | QV40LF_NUP, 1, 3, 1, " DX=ON BD=SE TO=5 TB=-5 LO=5 LB=5"},
  };
  for (const Case& c : cases) {
    p.layoutFlags = c.flags;
    p.bindingEdge = c.edge;
    p.layoutKind = c.kind;
    p.geom.orientation = c.orientation;
    QVLocSendItemOfSET(&p, &m.chnl);
    EXPECT_EQ(m.Take(), c.items) << c.items;
  }
  // The binding maximum caps the shifted offset.
  p.layoutFlags = QV40LF_DUPLEX;
  p.bindingEdge = 0;
  p.geom.offsetLimits[10] = 60;
  QVLocSendItemOfSET(&p, &m.chnl);
  EXPECT_EQ(m.Take(), " DX=ON BD=LE LO=6 LB=-2 TO=2 TB=2");
}

TEST(Layout40, PageOriginsAndOrientation) {
  QVPDEV40 p{};
  p.geom.marginLeft = 10;
  p.geom.marginTop = 20;
  p.geom.physWidth = 1000;  // W = 500
  p.geom.physHeight = 1401; // H = 700
  p.geom.orientation = 1;
  p.layoutFlags = QV40LF_NUP;
  struct Case {
    ULONG kind, order, option, sheetPage;
    LONG x, y;
  };
  const Case cases[] = {
      {1, 4, 0, 0, 10, 20},  {1, 4, 0, 1, 710, 20},  {1, 5, 0, 0, 710, 20}, {1, 6, 0, 1, 10, 520},
      {1, 9, 0, 1, 10, 20},  {2, 0, 1, 0, 710, 20},  {2, 0, 3, 0, 10, 520}, {2, 0, 0, 1, 710, 20},
      {3, 1, 0, 0, 510, 20}, {3, 1, 0, 3, 10, 720},  {3, 2, 0, 1, 10, 720}, {3, 3, 0, 2, 10, 20},
      {3, 0, 0, 5, 510, 20}, {0, 0, 0, 1, 10, 20},
  };
  for (const Case& c : cases) {
    p.layoutKind = c.kind;
    p.layoutOrder = c.order;
    p.layoutOption = c.option;
    p.sheetPage = c.sheetPage;
    POINTL o{};
    EXPECT_EQ(GetPageOrg(&p, &o), 1);
    EXPECT_EQ(o.x, c.x) << c.kind << "/" << c.order << "/" << c.option << " page " << c.sheetPage;
    EXPECT_EQ(o.y, c.y) << c.kind << "/" << c.order << "/" << c.option << " page " << c.sheetPage;
  }
  struct Orient {
    ULONG flags, kind;
    LONG orientation, code;
  };
  const Orient orients[] = {{0, 0, 1, 0},
                            {0, 0, 2, 1},
                            {QV40LF_NUP, 1, 1, 1},
                            {QV40LF_NUP, 2, 2, 0},
                            {QV40LF_NUP, 3, 1, 0},
                            {QV40LF_UPSIDEDOWN, 0, 1, 2},
                            {QV40LF_UPSIDEDOWN, 0, 2, 3},
                            {QV40LF_UPSIDEDOWN | QV40LF_NUP, 2, 1, 3},
                            {QV40LF_UPSIDEDOWN | QV40LF_NUP, 1, 2, 2}};
  for (const Orient& c : orients) {
    p.layoutFlags = c.flags;
    p.layoutKind = c.kind;
    p.geom.orientation = c.orientation;
    LONG code = -1;
    GetPageOrient(&p, &code);
    EXPECT_EQ(code, c.code) << c.flags << "/" << c.kind << "/" << c.orientation;
  }
}

TEST_F(Rendr40Test, CacheBudgetAndCells) {
  QVPDEV40 p{};
  struct Case {
    ULONG dpi, mode, total, installed, width, height;
    LONG budget, cells;  // cells 0: the job runs uncached
  };
  const Case cases[] = {
      // The page leaves nothing of 4 MB: the lower limit, raised for 4 MB installed.
      {600, 3, 4096, 4096, 4760, 6816, 204800, 288},
      {600, 3, 4096, 2048, 4760, 6816, 102400, 143},
      // Far above the 300-dpi ceiling.
      {300, 1, 32768, 4096, 2380, 3408, 409600, 2325},
      // Installed memory as the budget: two cells or less leave none to use.
      {600, 0, 2, 2, 4760, 6816, 2048, 0},
      {600, 0, 3, 3, 4760, 6816, 3072, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    p.geom.dpiX = p.geom.dpiY = c.dpi;
    p.geom.cacheMode = c.mode;
    p.geom.memoryTotal = c.total;
    p.geom.memoryInstalled = c.installed;
    p.geom.printWidth = c.width;
    p.geom.printHeight = c.height;
    p.fontFlags = QV40FF_TTCACHE;
    EXPECT_EQ(QVTTBudget40(&p), c.budget);
    BOOL noRoom = TRUE;
    EXPECT_EQ(QVTTSizeCache40(&p, &noRoom), c.cells ? TRUE : FALSE);
    EXPECT_FALSE(noRoom);
    EXPECT_EQ(static_cast<LONG>(p.tt.cellLimit), c.cells);
    EXPECT_EQ((p.fontFlags & QV40FF_TTCACHE) != 0, c.cells != 0);
    if (c.cells) {
      // The bank holds every cell, numbered from 1; the class queues are empty.
      EXPECT_EQ(p.tt.bank.head, &p.tt.cells[0]);
      EXPECT_EQ(p.tt.bank.tail->cellNumber, c.cells + 2);
      EXPECT_EQ(p.tt.queueA.head, nullptr);
    }
    QVTTFreeCells40(&p.tt);
  }
  // An overlay form printed in the job is reserved out of the budget when
  // it fits; otherwise nothing is reserved and the driver module is told.
  p.geom.dpiX = p.geom.dpiY = 600;
  p.geom.cacheMode = 3;
  p.geom.memoryTotal = p.geom.memoryInstalled = 4096;
  p.ovl.ovlOn = 1;
  p.ovl.ovlKind = 1;
  p.ovl.macroId = -1;
  for (ULONG form : {100000u, 300000u}) {
    p.ovlFileSize = form;
    p.fontFlags = QV40FF_TTCACHE;
    BOOL noRoom = FALSE;
    EXPECT_TRUE(QVTTSizeCache40(&p, &noRoom));
    EXPECT_EQ(noRoom, form > 204800 ? TRUE : FALSE);
    EXPECT_EQ(p.tt.budget, form > 204800 ? 204800u : 204800u - form);
    QVTTFreeCells40(&p.tt);
  }
}

TEST(Cache40, QueuesKeepTheMostRecentFirst) {
  QVTTCELL40 cells[4]{};
  QVTTQUEUE40 bank{}, q{};
  EXPECT_EQ(ConfigBlankBank(nullptr, sizeof cells[0], 4, &bank), nullptr);
  EXPECT_EQ(ConfigBlankBank(cells, 12, 4, &bank), nullptr);
  EXPECT_EQ(ConfigBlankBank(cells, sizeof cells[0], 0, &bank), nullptr);
  ASSERT_EQ(ConfigBlankBank(cells, sizeof cells[0], 4, &bank), &bank);
  EXPECT_EQ(TakeEntry(nullptr, &q), nullptr);
  // Take from the bank's front, insert at the queue's front.
  for (int i = 0; i < 3; ++i) {
    bank.cursor = bank.head;
    QVTTCELL40* c = TakeEntry(nullptr, &bank);
    ASSERT_NE(c, nullptr);
    q.cursor = q.head;
    InsertEntry(c, &q);
  }
  EXPECT_EQ(bank.head->cellNumber, 4);
  EXPECT_EQ(q.head->cellNumber, 3);
  EXPECT_EQ(q.tail->cellNumber, 1);
  // The least recently used goes back to the bank's front and is the next
  // one handed out.
  QVTTCELL40* lru = TakeEntry(q.tail, &q);
  bank.cursor = bank.head;
  InsertEntry(lru, &bank);
  EXPECT_EQ(bank.head->cellNumber, 1);
  EXPECT_EQ(q.tail->cellNumber, 2);
  EXPECT_EQ(q.head->prev, nullptr);
  EXPECT_EQ(q.tail->next, nullptr);
}

}  // namespace
}  // namespace qv40test
