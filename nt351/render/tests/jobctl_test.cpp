// Job framing and page set-up, checked on the bytes that reach the printer's
// job through WritePrinter.
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/ttcache.h"
#include "nt351/render/doccycle.h"
#include "nt351/render/tests/fixture.h"
#include "platform/base/module.h"
#include "resources/res351.h"

namespace {

using qvtest::Device;
using qvtest::Printer;

// One job: the full page set-up of a record, its short set-up when asked,
// and the job end, as the printer receives them.
struct Job {
  // Declared ahead of dm because members are initialised in declaration order and dm's initialiser
  // uses printer.h.
  Printer printer;
  QVDEVMODE351 dm;
  explicit Job(int model, const char* suffix = "") : printer(model, suffix), dm(qvtest::DefaultDevmode(model, printer.h)) {
    // A test may still change these on job.dm, but only before Run, which builds its device from
    // dm. Paper size 9 is the Windows number for A4.
    dm.dm.dmDefaultSource = 1;
    dm.dm.dmPaperSize = 9;
    dm.dwJobRI = 0;  // every panel item off
  }
  // Runs the set-up on a record made from dm; `tweak` may change the record
  // before the set-up.
  template <typename F>
  std::string Run(int model, F tweak, INT* result = nullptr, bool short_too = false) {
    // If no record can be made, Run returns an empty string and leaves *result as the caller set
    // it.
    Device dev(printer, model, &dm);
    EXPECT_NE(dev.pdev, nullptr);
    if (!dev.pdev) return {};
    // Ties the record's channel to the printer's open job, so it must come before the set-up sends
    // its first bytes.
    dev.pdev->chnl.jobId = static_cast<LONG>(printer.StartJob());
    QVSizeTTCache(dev.pdev);  // as the document's start does
    // Runs after the cache is sized and before the set-up, so a test can overwrite what the sizing
    // stored, such as tt.entryCount or job.ttDownload.
    tweak(dev.pdev);
    // The second argument picks the full set-up (1) or the short one (0, below). Only the full
    // one's result reaches the caller.
    INT r = QVPageSetUp(QVDevice(dev.pdev), 1);
    if (result) *result = r;
    if (short_too) QVPageSetUp(QVDevice(dev.pdev), 0);
    QVTermJob(QVDevice(dev.pdev));
    // Run sizes the cache itself instead of going through DrvStartDoc and DrvEndDoc, so it has to
    // free it too.
    QVTTFreeCache(&dev.pdev->tt);
    return printer.EndJob();
  }
  std::string Run(int model) {
    return Run(model, [](PQVPDEV351) {});
  }
};

// Kept apart from the text that follows because a hex escape takes in every hex digit after it:
// "\x1d" written directly before "0;" would be read as one oversized character.
const std::string kGS = "\x1d";
const std::string kHeaderModel1 =
    "\x1b\x01@VKT \n"
    "@VKT SE LA=VX/SHEET\n"
    "@VKT SET SZ=OFF RI=OFF SN=OFF PK=NM TO=0 LO=0 EC=ON RS=FN PU=1 PS=A4 WIDEA4=OFF ZO=OFF DL=3\n"
    "@VKT EN LA=VX/SHEET\n"
    "\x1drhE";

TEST(PageSetUp, Model1A4PortraitFullSetUpAndJobEnd) {
  Job job(1, " a4");
  job.dm.wOverlayNo = 1;  // no form items in the header
  // Neither 0 nor 1, so a set-up that never ran cannot pass for success or failure.
  INT result = -1;
  std::string out = job.Run(1, [](PQVPDEV351) {}, &result);
  EXPECT_EQ(result, 1);
  // The numbers follow from 600 dpi: the unit is 72/600 = .12, and A4 is 4960 by 7016 dots, which
  // less 100 on either side leaves the 4760 by 6816 clip. The 288 cells are the count the cache
  // sizing stores for this record.
  const std::string setup = kGS + "0;.12muE" + kGS + "2;600;600drE" + kGS + "0;600;600drE" + kGS + "2tsE" + kGS +
                            "1mmE" + kGS + "160isE" + kGS + "5iaF" + kGS + "5ipP" + kGS + "160imM" + kGS + "288ibI" +
                            kGS + "14psE" + kGS + "0poE" + kGS + "100;100loE" + kGS + "0X" + kGS + "0Y" + kGS +
                            "0;0;4760;6816caE" + kGS + "1cmE" + kGS + "0alfP" + kGS + "0affP" + kGS + "0boP" + kGS +
                            "0abP" + kGS + "160ilG" + kGS + "0bcI" + kGS + "0sarG" + kGS + "1pmP";
  const std::string end = kGS + "rhE" + "\x1b\x01@VKT \n" + "\x1b\x01@VKT \n";
  EXPECT_EQ(out, kHeaderModel1 + setup + end);
}

TEST(PageSetUp, FormNumberTwoAnnouncesTheOverlayState) {
  Job job(1, " form");
  // The FO item depends on this default; the A4 test sets 1 to keep it out of the header.
  ASSERT_EQ(job.dm.wOverlayNo, 2);
  std::string out = job.Run(1);
  EXPECT_NE(out.find(" ZO=OFF FO=OFF DL=3\n"), std::string::npos);
  Job macro(1, " macro");
  // With the form on, the header carries its number as well: macroId 12 becomes FN=12.
  out = macro.Run(1, [](PQVPDEV351 p) {
    p->ovl.ovlOn = 1;
    p->ovl.ovlKind = 1;
    p->ovl.macroId = 12;
  });
  EXPECT_NE(out.find(" ZO=OFF FO=ON FN=12 DL=3\n"), std::string::npos);
  // The job end switches the form off before leaving the language.
  EXPECT_NE(out.find("\x1drhE\x1b\x01@VKT SET FO=OFF\x1b\x01@VKT \n\x1b\x01@VKT \n"), std::string::npos);
}

TEST(PageSetUp, ShortSetUpMovesTheOriginAndClipOnly) {
  Job job(1, " short");
  std::string out = job.Run(1, [](PQVPDEV351) {}, nullptr, true);
  const std::string shortSetUp =
      kGS + "100;100loE" + kGS + "0X" + kGS + "0Y" + kGS + "0;0;4760;6816caE" + kGS + "1cmE";
  const std::string end = kGS + "rhE" + "\x1b\x01@VKT \n\x1b\x01@VKT \n";
  // Without this check the unsigned subtraction below could wrap on a short output, and substr
  // would throw.
  ASSERT_GE(out.size(), shortSetUp.size() + end.size());
  // Compared at a fixed place before the job end, not searched for, because the full set-up
  // contains the same run of commands and a search would find that one.
  EXPECT_EQ(out.substr(out.size() - end.size() - shortSetUp.size(), shortSetUp.size()), shortSetUp);
}

TEST(PageSetUp, QuickResolutionLowersTheRecordForGood) {
  Job job(1, " 300");
  // A negative quality is a Windows quality level, not a dpi value. Here it selects RS=QK and 300
  // dpi, so the unit doubles to 72/300 = .24 and the clip halves, 4760 to 2380 and 6816 to 3408.
  job.dm.dm.dmPrintQuality = -3;
  std::string out = job.Run(1);
  EXPECT_NE(out.find(" EC=ON RS=QK PU=1"), std::string::npos);
  EXPECT_NE(out.find(kGS + "0;.24muE" + kGS + "2;300;300drE" + kGS + "0;300;300drE"), std::string::npos);
  // The A4 printable area at 300 dpi.
  EXPECT_NE(out.find(kGS + "0;0;2380;3408caE"), std::string::npos);
}

// The count sent grows by the reserved cells it passes: 1009 goes out unchanged, 1010 and 1015
// gain 2, and 1020 gains 3.
TEST(PageSetUp, CellCountSkipsTheReservedCells) {
  const struct {
    LONG n;
    const char* sent;
  } cases[] = {{1015, "1017ibI"}, {1020, "1023ibI"}, {1009, "1009ibI"}, {1010, "1012ibI"}};
  for (const auto& c : cases) {
    Job job(1, " cells");
    std::string out = job.Run(1, [&](PQVPDEV351 p) {
      p->job.ttDownload = 1;
      p->tt.entryCount = c.n;
    });
    EXPECT_NE(out.find(kGS + c.sent), std::string::npos) << c.n;
  }
}

// A document whose download cache cannot be had prints its glyphs as
// images and announces no cells at all.
TEST(PageSetUp, NoCellsAnnouncedWhenTheCacheCannotBeHad) {
  Job job(1, " nocache");
  std::string out = job.Run(1, [](PQVPDEV351 p) {
    EXPECT_EQ(p->job.ttDownload, 1);
    // Run has already sized the cache, so it is released first and the failing allocation is met
    // by a fresh sizing. The failure is switched off again before the set-up runs.
    QVTTFreeCache(&p->tt);
    KrtGlobalFailAfter(1);
    EXPECT_FALSE(QVSizeTTCache(p));
    KrtGlobalFailAfter(0);
    EXPECT_EQ(p->job.ttDownload, 0);
  });
  // The two commands are adjacent here, while in the normal set-up the cell count stands between
  // them.
  EXPECT_NE(out.find(kGS + "160imM" + kGS + "14psE"), std::string::npos);
  EXPECT_EQ(out.find("ibI"), std::string::npos);
}

// The document's start sizes the cache and its end frees it, also when the
// channel died on the way.
TEST(PageSetUp, TheDocumentOwnsItsCache) {
  for (bool dies : {false, true}) {
    Job job(1, dies ? " dies" : " lives");
    // Uses the device directly instead of Run, since the sizing and freeing under test belong to
    // DrvStartDoc and DrvEndDoc.
    Device dev(job.printer, 1, &job.dm);
    ASSERT_NE(dev.pdev, nullptr);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(dev.pdev);
    ASSERT_TRUE(DrvStartDoc(&so, nullptr, job.printer.StartJob()));
    EXPECT_EQ(dev.pdev->tt.entryCount, 288);
    EXPECT_NE(dev.pdev->tt.pTable, nullptr);
    // Breaks the channel in mid-document: DrvEndDoc then reports FALSE but must still release both
    // tables.
    if (dies) dev.pdev->chnl.jobId = -1;
    EXPECT_EQ(DrvEndDoc(&so, 0), dies ? FALSE : TRUE);
    EXPECT_EQ(dev.pdev->tt.pTable, nullptr);
    EXPECT_EQ(dev.pdev->tt.hTable, nullptr);
    job.printer.EndJob();
  }
}

TEST(PageSetUp, CustomPaperSendsItsSizeAndNoPaperName) {
  Job job(1, " custom");
  // 256 is the Windows number for a user-defined size. The clip loses 100 dots on either side:
  // 4000 - 200 = 3800 and 6000 - 200 = 5800.
  job.dm.dm.dmPaperSize = 256;
  job.dm.dwUserWidth = 4000;
  job.dm.dwUserLength = 6000;
  std::string out = job.Run(1);
  EXPECT_EQ(out.find(" PS="), std::string::npos);
  EXPECT_NE(out.find(" PU=1 WIDEA4=OFF ZO=OFF"), std::string::npos);
  EXPECT_NE(out.find(kGS + "-1;4000;6000psE"), std::string::npos);
  EXPECT_NE(out.find(kGS + "0;0;3800;5800caE"), std::string::npos);
}

TEST(PageSetUp, UnknownPaperTypeDropsKindAndOffsets) {
  Job job(1, " media");
  // EC must follow SN directly, which shows that PK, TO and LO are left out together.
  std::string out = job.Run(1, [](PQVPDEV351 p) { p->job.paperType = 2; });
  EXPECT_NE(out.find("SET SZ=OFF RI=OFF SN=OFF EC=ON"), std::string::npos);
  EXPECT_EQ(out.find(" PK="), std::string::npos);
  EXPECT_EQ(out.find(" TO="), std::string::npos);
}

TEST(PageSetUp, OffsetsFollowTheModelLimits) {
  {
    Job job(1, " off1");
    // Offsets are held in tenths of a millimetre and sent here in whole ones, cut towards zero:
    // -25 becomes -2 and 37 becomes 3.
    std::string out = job.Run(1, [](PQVPDEV351 p) {
      p->job.topOffset = -25;
      p->job.leftOffset = 37;
    });
    EXPECT_NE(out.find(" PK=NM TO=-2 LO=3 EC=ON"), std::string::npos);
  }
  {
    // A model whose offset step is not a multiple of 10 sends tenths.
    Job job(1, " off2");
    HMODULE mod = QVGetModule();
    const std::vector<BYTE>* image = KrtRes351Image(QVRES_MODELINFO, 1);
    ASSERT_NE(image, nullptr);
    std::vector<BYTE> model = *image;
    model[104] = 5;  // offset step 5 (0.1 mm)
    model[105] = 0;
    // Replaced before Run creates its device. The bytes are a patched copy, as the built-in image
    // is const.
    ASSERT_TRUE(KrtReplaceResource(mod, QVRES_MODELINFO, 1, model.data(), static_cast<DWORD>(model.size())));
    std::string out = job.Run(1, [](PQVPDEV351 p) {
      p->job.topOffset = -25;
      p->job.leftOffset = 30;
    });
    // The replacement belongs to the module, not to this job, so it is undone before other tests
    // use model 1.
    KrtRestoreResources(mod);
    EXPECT_NE(out.find(" PK=NM TO=-2.5 LO=3.0 EC=ON"), std::string::npos);
  }
}

TEST(PageSetUp, DuplexItemsAndBindingOffsets) {
  Job job(2, " duplex");
  // The front offset is 980 + 30 = 1010 tenths, held at 99 mm; the back one is 980 - 20 = 960,
  // sent as 96.
  std::string out = job.Run(2, [](PQVPDEV351 p) {
    p->job.duplexOn = 1;
    p->job.bindEdge = 0;
    p->job.leftOffset = 980;
    p->job.bindFront = 30;
    p->job.bindBack = 20;
  });
  // Model 2 has no paper-type item; the left offset is held at the limit.
  EXPECT_NE(out.find("SET SZ=OFF RI=OFF SN=OFF LO=99 LB=96 TO=0 TB=0 DX=ON BD=LE EC=ON"), std::string::npos);
}

TEST(PageSetUp, WithoutJobControlTheJobIsFramedByTheSwitchSequence) {
  Job job(1, " nojc");
  std::string out = job.Run(1, [](PQVPDEV351 p) { p->caps.jobControl = 0; });
  // The length is given because the sequence ends in two zero bytes, which a plain C string would
  // lose.
  const std::string start = std::string("\x1bS\x1b\x1bS\x1c\x1bz\0\0", 10);
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.find("@VKT"), std::string::npos);
  EXPECT_NE(out.find(kGS + "1;1iuE" + kGS + "14psE"), std::string::npos);
  const std::string end = kGS + "rhE" + kGS + "1pmE" + "\x1bS\x1b\x1bSK";
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST(PageSetUp, ExtendedSymbolSetGoesOutForOlderFontCards) {
  Job job(1, " card");
  std::string out = job.Run(1, [](PQVPDEV351 p) {
    p->job.fontCardCount = 1;
    p->job.fontCards[0] = 0x201;
  });
  // The length keeps the leading zero byte of the data.
  std::string block = kGS + "1issF" + kGS + "86;0dss{F" + std::string("\x00\x02\x40\x00\x00\x20\x00\x38", 8) +
                      "ZARVO_EXTENDED.ANSI_EXTENDED\n";
  size_t at = out.find(block);
  ASSERT_NE(at, std::string::npos);
  // The two commands take 6 and 10 bytes and announce 86 bytes of data, so the paper command must
  // start at 6 + 10 + 86 = 102.
  EXPECT_EQ(out.substr(at + 102, 4), kGS + "14p");
}

TEST(PageSetUp, MissingSymbolSetFailsAtOnce) {
  Job job(1, " nores");
  HMODULE mod = QVGetModule();
  INT result = -1;
  std::string out = job.Run(1, [&](PQVPDEV351 p) {
    p->job.fontCardCount = 1;
    p->job.fontCards[0] = 0x201;
    // Hidden only once the device exists, so that the set-up is what meets the missing block. It
    // returns 0 and stops before the paper command.
    KrtHideResource(mod, QVRES_CMDBLOCK, 1);
  }, &result);
  KrtRestoreResources(mod);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.find("psE"), std::string::npos);
}

TEST(PageSetUp, ManualFeedSourceAndWideA4) {
  Job job(1, " mf");
  std::string out = job.Run(1, [](PQVPDEV351 p) {
    p->job.source = 3;
    p->page.outPaperId = 518;
    p->page.paperId = 518;
  });
  EXPECT_NE(out.find(" MF=ON PS=A4 WIDEA4=ON ZO=OFF"), std::string::npos);
  // Wide A4 in portrait moves the origin 20 dots left at 600 dpi.
  EXPECT_NE(out.find(kGS + "80;100loE"), std::string::npos);
}

TEST(PageSetUp, OutputTrayAndRotation) {
  Job job(2, " tray");
  // The tray adds OU=FU after DL, and the rotation turns the portrait code 0 of poE into 2.
  std::string out = job.Run(2, [](PQVPDEV351 p) {
    p->job.outTray = 2;
    p->job.rotate180 = 1;
  });
  EXPECT_NE(out.find(" DL=3 OU=FU\n"), std::string::npos);
  EXPECT_NE(out.find(kGS + "2poE"), std::string::npos);
}

}  // namespace
