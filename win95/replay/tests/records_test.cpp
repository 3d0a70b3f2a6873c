#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/base/globalmem.h"
#include "platform/base/paths.h"
#include "win95/replay/tests/replay_support.h"

namespace {

class Replay : public ::testing::Test, public ReplayFixture {};

// Every opcode decodes into its one PGE call.
TEST_F(Replay, EveryRecordBecomesItsCall) {
  struct Case {
    Rec rec;
    const char* call;  // NULL: no call expected (checked by count)
  };
  PGEPoint pts[2] = {{1, 2}, {3, 4}};
  (void)pts;
  std::vector<Case> cases = {
      {InitRec(4961, 7016, 64, 600, 106, 3), "PGEInit(4961,7016,64,600,106,3)"},
      {Rec(OP_NEWPAGE).w(1), "PGENewPage(1,h)"},
      {Rec(OP_NEWPATH), "PGENewPath(h)"},
      {Rec(OP_MOVETO).d(10).d(-20), "PGEMoveTo(10,-20,h)"},
      {Rec(OP_LINESTO).w(2).d(1).d(2).d(3).d(4), "PGELinesTo(2:[1 2 3 4],h)"},
      {Rec(OP_ARCTO).d(1).d(2).d(3).d(4).d(5).d(6).d(7).d(8), "PGEArcTo([1 2 3 4 5 6 7 8],h)"},
      {Rec(OP_BEZIER3TO).d(1).d(2).d(3).d(4).d(5).d(6), "PGEBezier3To([1 2 3 4 5 6],h)"},
      {Rec(OP_CLOSEPATH), "PGEClosePath(h)"},
      {Rec(OP_RECTPATH).d(1).d(2).d(30).d(40), "PGERectPath(1,2,30,40,h)"},
      {Rec(OP_ROUNDRECTPATH).d(1).d(2).d(3).d(4).d(5).d(6), "PGERoundRectPath(1,2,3,4,5,6,h)"},
      {Rec(OP_ELLIPSEPATH).d(1).d(2).d(3).d(4), "PGEEllipsePath([1 2 3 4],h)"},
      {Rec(OP_FANPATH).d(8).d(7).d(6).d(5).d(4).d(3).d(2).d(1), "PGEFanPath([8 7 6 5 4 3 2 1],h)"},
      {Rec(OP_BOWPATH).d(1).d(1).d(1).d(1).d(2).d(2).d(2).d(2), "PGEBowPath([1 1 1 1 2 2 2 2],h)"},
      {Rec(OP_SCANLINES).d(77).w(2).d(1).d(5).d(9).d(12), "PGEScanLines(77,2:[1 5 9 12],h)"},
      {Rec(OP_STROKE), "PGEStroke(h)"},
      {Rec(OP_FILL).w(1), "PGEFill(1,h)"},
      {Rec(OP_DOTPAINT).d(5).d(6), "PGEDotPaint(5,6,h)"},
      {Rec(OP_SETLINEWIDTH).d(12), "PGESetLineWidth(12,h)"},
      {Rec(OP_SETLINEDASH).w(3).d(10).d(20).d(30), "PGESetLineDash([10 20 30],0,h)"},
      {Rec(OP_SETLINECAP).w(2), "PGESetLineCap(2,h)"},
      {Rec(OP_SETLINEJOIN).w(1), "PGESetLineJoin(1,h)"},
      {Rec(OP_SETMITERLIMIT).d(10), "PGESetMiterLimit(10,h)"},
      {Rec(OP_SETCOLOR).by(10).by(20).by(30).by(99), "PGESetColor(10,20,30,h)"},
      {Rec(OP_SETSCREEN).w(0).w(0).w(0), "PGESetScreen(null,h)"},
      {Rec(OP_SETCOLORCORRECTION).d(0).d(0).d(85).d(85).d(170).d(170).d(255).d(255),
       "PGESetColorCorrection([0 0 85 85 170 170 255 255],h)"},
      {Rec(OP_SETMATRIX).d(65536).d(0).d(0).d(65536).d(100).d(200).w(0), "PGESetMatrix([65536 0 0 65536 100 200],h)"},
      {Rec(OP_PUSHGSTATE), "PGEPushGState(h)"},
      {Rec(OP_POPGSTATE), "PGEPopGState(h)"},
      {Rec(OP_SEALEDPATH), "PGESealedPath(h)"},
      {Rec(OP_CLIP).w(0), "PGEClip(0,h)"},
      {Rec(OP_CLEARCLIP), "PGEClearClip(h)"},
      {Rec(OP_PUTIMAGE).d(1).d(2).d(16).d(2).d(16).d(2).w(2).by(1).by(0).w(4).by(0xAA).by(0x55).by(0xF0).by(0x0F),
       "PGEPutImage({16,2,2,1,0},1,2,16,2,h)"},
      {Rec(OP_PUTIMAGEMASK).d(3).d(4).d(8).d(1).d(8).d(1).w(1).w(1).by(0x81), "PGEPutImageMask({8,1,1,1,0},3,4,8,1,1,h)"},
      {Rec(OP_SETIMAGECACHEINFO).w(4), "PGESetImageCacheInfo(4,h)"},
      {Rec(OP_SETIMAGECACHE).w(1).w(8).w(2).w(2).by(1).by(2), "PGESetImageCache(0,8,2,2->7,h)"},
      {Rec(OP_PUTIMAGECACHE).w(1).d(50).d(60), "PGEPutImageCache(50,60,7,h)"},
      {Rec(OP_CLEARIMAGECACHE).w(1), "PGEClearImageCache(7,h)"},
      {Rec(OP_SETLOGICALFUNC).w(0xCC), "PGESetLogicalFunc(204,h)"},
      {Rec(OP_SETLOGICALFUNCSTROKE).w(0xF0), "PGESetLogicalFuncStroke(240,h)"},
      {Rec(OP_NEXTBAND).w(0xFFFF), "PGENextBand(-1,h)"},
      {Rec(OP_PASSTHROUGH).w(3).s("abc"), "PGEPassThrough(3:abc,h)"},
      {Rec(OP_PUTPDLBLOCK).d(0).d(0).d(0).d(0).w(2).s("xy"), "PGEPutPDLBlock(2:xy,h)"},
      {Rec(OP_CLOSEPAGE), "PGEClosePage(h)"},
      {Rec(OP_DISPOSEPAGE), "PGEDisposePage(h)"},
      {Rec(OP_END), "PGEEnd(h)"},
      {Rec(OP_ABORTDOC), "PGEAbortDoc()"},
      {StartDocRec("ZARVO KRT-4100", "doc", "", 0x10000), "PGEStartDoc(1,ZARVO KRT-4100,doc,null)"},
      {Rec(OP_ENDDOC), "PGEEndDoc()"},
  };
  EXPECT_EQ(cases.size(), 48u);
  OpenJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Calls().clear();
    Put(c.rec);
    EXPECT_EQ(ReplayBatch(1), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], c.call);
    EXPECT_EQ(Read(), write_);
  }
  EXPECT_TRUE(dlg_.IsEnding());  // the EndDoc record ends the replay window
}

TEST_F(Replay, WrapBoundaries) {
  OpenJob();
  // A MoveTo (10 bytes) whose last byte is at 65534 is used in place; the
  // next record begins at 65535.
  At(65525);
  Put(Rec(OP_MOVETO).d(1).d(2));
  Put(Rec(OP_MOVETO).d(3).d(4));  // opcode split: 65535 and 4
  Put(Rec(OP_RECTPATH).d(5).d(6).d(7).d(8));
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Read(), 65535u);
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Read(), 13u);  // copied: 1 byte before the end, 9 from offset 4
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Read(), 31u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEMoveTo(1,2,h)", "PGEMoveTo(3,4,h)", "PGERectPath(5,6,7,8,h)"}));

  // A record whose last byte is at 65535 is copied; the next begins at 4.
  Calls().clear();
  At(65526);
  Put(Rec(OP_MOVETO).d(9).d(9));
  Put(Rec(OP_STROKE));
  EXPECT_EQ(ReplayBatch(2), 1);
  EXPECT_EQ(Read(), 6u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEMoveTo(9,9,h)", "PGEStroke(h)"}));

  // A LinesTo whose fixed part fits and whose points wrap is fetched again
  // by copying; the read index then stands after the last point.
  Calls().clear();
  At(65520);
  Put(Rec(OP_LINESTO).w(3).d(1).d(2).d(3).d(4).d(5).d(6));
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Read(), RingAdvance(65520, 28));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGELinesTo(3:[1 2 3 4 5 6],h)"}));

  // A record copied at its fixed part gets its variable part appended.
  Calls().clear();
  At(65534);
  Put(Rec(OP_PASSTHROUGH).w(5).s("hello"));
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(Read(), RingAdvance(65534, 9));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEPassThrough(5:hello,h)"}));
}

TEST_F(Replay, UnknownOpcodeSkipsItsTwoBytesAndEndsTheBatch) {
  OpenJob();
  for (DWORD start : {65535u, 65534u}) {
    At(start);
    Put(Rec(0x7777));
    Put(Rec(OP_STROKE));
    EXPECT_EQ(ReplayBatch(2), 0);
    EXPECT_EQ(Read(), start == 65535u ? 5u : 4u);
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Replay, BatchResultIsTheLastRecords) {
  OpenJob();
  RecorderForce("PGEFill", PGE_ERR_NOPATH);
  PutAll({Rec(OP_STROKE), Rec(OP_FILL).w(0), Rec(OP_STROKE)});
  EXPECT_EQ(ReplayBatch(3), 1);
  PutAll({Rec(OP_STROKE), Rec(OP_FILL).w(0)});
  EXPECT_EQ(ReplayBatch(2), 0);
  DWORD before = Read();
  EXPECT_EQ(ReplayBatch(0), 0);
  EXPECT_EQ(Read(), before);
  // Only the low half is the status.
  RecorderForce("PGEStroke", 0xABCD0000u);
  Put(Rec(OP_STROKE));
  EXPECT_EQ(ReplayBatch(1), 1);
}

TEST_F(Replay, RecordsAfterAFailedStartDocAreConsumedWithoutEffect) {
  RecorderForce("PGEStartDoc", PGE_ERR_SPOOLER);
  PutAll({StartDocRec("nobody", "doc", ""), InitRec(100, 100, 32, 300, 60, 0xFFFF), Rec(OP_NEWPAGE).w(0),
          Rec(OP_RECTPATH).d(0).d(0).d(5).d(5), Rec(OP_PUTIMAGEMASK).d(0).d(0).d(8).d(1).d(8).d(1).w(1).w(1).by(1),
          Rec(OP_END), Rec(OP_ENDDOC)});
  LONG blocks = KrtGlobalLiveBlocks();
  EXPECT_EQ(ReplayBatch(7), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEStartDoc(0,nobody,doc,null)"}));
  EXPECT_EQ(Read(), write_);
  EXPECT_EQ(KrtGlobalLiveBlocks(), blocks);  // the mask block did not stay behind
  EXPECT_TRUE(dlg_.IsEnding());
}

TEST_F(Replay, FailedNewPageStillEndsTheJob) {
  RecorderForce("PGENewPage", PGE_ERR_NOMEMORY);
  PutAll({StartDocRec("p", "d", "out.prn"), InitRec(100, 100, 32, 300, 60, 0xFFFF), Rec(OP_NEWPAGE).w(0),
          Rec(OP_RECTPATH).d(0).d(0).d(5).d(5), Rec(OP_CLOSEPAGE), Rec(OP_END), Rec(OP_ENDDOC)});
  EXPECT_EQ(ReplayBatch(7), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEStartDoc(0,p,d,out.prn)", "PGEInit(100,100,32,300,60,65535)",
                                               "PGENewPage(0,h)", "PGEEnd(h)", "PGEEndDoc()"}));
  EXPECT_FALSE(app_.m_bDocOpen);
}

TEST_F(Replay, JobNamesOutliveTheirRecord) {
  At(65520);  // the record wraps, so it is fetched into a copy that is freed after it
  Put(StartDocRec("ZARVO KRT-4100", "a document", "C:\\out.prn"));
  EXPECT_EQ(ReplayBatch(1), 1);
  std::memset(ring_.data() + 4, 'x', 64);  // the producer writes over the record
  const char* const* names = RecorderJobNames();
  EXPECT_STREQ(names[0], "ZARVO KRT-4100");
  EXPECT_STREQ(names[1], "a document");
  EXPECT_STREQ(names[2], "C:\\out.prn");
}

TEST_F(Replay, EngineRecordsNeedAnInstance) {
  OpenJob();
  dlg_.m_hEngine = nullptr;
  PutAll({Rec(OP_NEWPAGE).w(0), Rec(OP_STROKE), Rec(OP_END)});
  EXPECT_EQ(ReplayBatch(3), 0);
  EXPECT_TRUE(Calls().empty());
  // End clears the instance; what follows fails without a call.
  RecorderFailInit(false);
  PutAll({InitRec(64, 64, 16, 300, 60, 0), Rec(OP_END), Rec(OP_STROKE)});
  EXPECT_EQ(ReplayBatch(2), 1);
  EXPECT_EQ(dlg_.m_hEngine, nullptr);
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEInit(64,64,16,300,60,0)", "PGEEnd(h)"}));
  // A failed Init leaves no instance.
  RecorderFailInit(true);
  Put(InitRec(64, 64, 16, 300, 60, 0));
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_EQ(dlg_.m_hEngine, nullptr);
}

// Malformed records fail without a call and end the batch with 0.
TEST_F(Replay, MalformedRecordsEndTheBatch) {
  struct Case {
    const char* what;
    Rec rec;
    DWORD start;
    DWORD read_after;  // 0: after the whole record as written
  };
  std::vector<Case> cases = {
      // 4 + 8 * 9000 bytes cannot be in the ring; the read index moves past the whole record.
      {"oversize points", Rec(OP_LINESTO).w(9000), 100, RingAdvance(100, 4 + 8 * 9000)},
      {"oversize pass-through", Rec(OP_PASSTHROUGH).w(65530), 100, RingAdvance(100, 4 + 65530)},
      {"oversize start doc", Rec(OP_STARTDOC).d(0).w(30000).w(30000).w(30000), 65530, RingAdvance(65530, 90012)},
      {"name without zero", Rec(OP_STARTDOC).d(0).w(3).w(0).w(0).s("abc"), 100, 0},
      {"short image", Rec(OP_PUTIMAGE).d(0).d(0).d(16).d(4).d(16).d(4).w(2).by(1).by(0).w(7).s("1234567"), 100, 0},
      {"row narrower than width", Rec(OP_PUTIMAGE).d(0).d(0).d(17).d(1).d(17).d(1).w(2).by(1).by(0).w(2).s("12"), 100, 0},
      {"short mask", Rec(OP_PUTIMAGEMASK).d(0).d(0).d(8).d(3).d(8).d(3).w(1).w(2).s("12"), 100, 0},
      {"short cache image", Rec(OP_SETIMAGECACHE).w(0).w(16).w(2).w(3).s("123"), 100, 0},
  };
  OpenJob();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    At(c.start);
    Put(c.rec);
    Put(Rec(OP_STROKE));
    DWORD end_of_record = RingAdvance(c.start, DWORD(c.rec.b.size()));
    Calls().clear();
    EXPECT_EQ(ReplayBatch(2), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Read(), c.read_after ? c.read_after : end_of_record);
  }
  // A read index below the data area moves nothing.
  SetRead(2);
  EXPECT_EQ(ReplayBatch(5), 0);
  EXPECT_EQ(Read(), 2u);
}

TEST_F(Replay, TempFileImagesAreReadAndDeleted) {
  OpenJob();
  char tmp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof tmp, tmp), 0u);
  std::string path = std::string(tmp) + "pgrtest" + std::to_string(getpid()) + ".tmp";
  auto write_file = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  // The name wraps at the end of the ring.
  write_file("\x12\x34\x56\x78");
  At(65500);
  Put(Rec(OP_PUTIMAGE).d(1).d(1).d(16).d(2).d(16).d(2).w(2).by(1).by(0).w(0).z(path));
  EXPECT_EQ(ReplayBatch(1), 1);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0], "PGEPutImage({16,2,2,1,0},1,1,16,2,h)");
  EXPECT_EQ(RecorderLastBits(), (std::vector<BYTE>{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(Read(), write_);
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // A mask from a file, not executed: the file is still deleted, nothing leaks.
  LONG blocks = KrtGlobalLiveBlocks();
  write_file("\xFF");
  app_.m_bJobActive = FALSE;
  app_.m_bDocOpen = FALSE;
  Put(Rec(OP_PUTIMAGEMASK).d(0).d(0).d(8).d(1).d(8).d(1).w(1).w(0).z(path));
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(KrtGlobalLiveBlocks(), blocks);
  app_.m_bJobActive = TRUE;

  // A missing file fails the record, the batch goes on.
  Calls().clear();
  Put(Rec(OP_PUTIMAGE).d(1).d(1).d(8).d(1).d(8).d(1).w(1).by(1).by(0).w(0).z(path));
  Put(Rec(OP_STROKE));
  EXPECT_EQ(ReplayBatch(2), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PGEStroke(h)"}));

  // A file outside the temporary folder is neither read nor deleted.
  std::string outside = KrtNativePath("C:\\pgr-outside.tmp");
  std::ofstream(outside, std::ios::binary) << "\x01";
  Calls().clear();
  Put(Rec(OP_PUTIMAGE).d(1).d(1).d(8).d(1).d(8).d(1).w(1).by(1).by(0).w(0).z(outside));
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_EQ(access(outside.c_str(), F_OK), 0);
  unlink(outside.c_str());

  // A name that never ends within the record size ends the batch.
  At(4);
  Rec endless = Rec(OP_PUTIMAGE).d(1).d(1).d(8).d(1).d(8).d(1).w(1).by(1).by(0).w(0);
  endless.s(std::string(kRingDataBytes - 32, 'x'));
  Put(endless);
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Replay, ImageCacheSlots) {
  OpenJob();
  // No table yet: the records are consumed, not executed.
  PutAll({Rec(OP_SETIMAGECACHE).w(0).w(8).w(1).w(1).by(1), Rec(OP_PUTIMAGECACHE).w(0).d(0).d(0)});
  EXPECT_EQ(ReplayBatch(2), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Read(), write_);

  Put(Rec(OP_SETIMAGECACHEINFO).w(32768));
  EXPECT_EQ(ReplayBatch(1), 0);
  Put(Rec(OP_SETIMAGECACHEINFO).w(2));
  EXPECT_EQ(ReplayBatch(1), 1);
  Put(Rec(OP_SETIMAGECACHEINFO).w(2));  // a table exists already
  EXPECT_EQ(ReplayBatch(1), 0);
  Calls().clear();
  // Slot 2 of 2 does not exist; slot 1 is not defined yet.
  PutAll({Rec(OP_SETIMAGECACHE).w(2).w(8).w(1).w(1).by(1), Rec(OP_PUTIMAGECACHE).w(1).d(0).d(0),
          Rec(OP_CLEARIMAGECACHE).w(1)});
  EXPECT_EQ(ReplayBatch(3), 0);
  EXPECT_TRUE(Calls().empty());
  // Defined, used, cleared; once cleared it is invalid again.
  PutAll({Rec(OP_SETIMAGECACHE).w(1).w(8).w(1).w(1).by(0x80), Rec(OP_PUTIMAGECACHE).w(1).d(3).d(4),
          Rec(OP_CLEARIMAGECACHE).w(1)});
  EXPECT_EQ(ReplayBatch(3), 1);
  ASSERT_EQ(Calls().size(), 3u);
  std::string id = Calls()[0].substr(Calls()[0].find("->") + 2);
  id = id.substr(0, id.find(','));
  EXPECT_EQ(Calls()[1], "PGEPutImageCache(3,4," + id + ",h)");
  EXPECT_EQ(Calls()[2], "PGEClearImageCache(" + id + ",h)");
  Put(Rec(OP_PUTIMAGECACHE).w(1).d(3).d(4));
  EXPECT_EQ(ReplayBatch(1), 0);
  EXPECT_EQ(Calls().size(), 3u);
  // End frees the table.
  Put(Rec(OP_END));
  EXPECT_EQ(ReplayBatch(1), 1);
  EXPECT_EQ(app_.m_pCacheIds, nullptr);
}

TEST(ReplayNames, CommandLineGivesSectionAndCaption) {
  char s[128];
  ReplayFormatName(s, sizeof s, kSectionBaseName, "1a2b");
  EXPECT_STREQ(s, "Driver Page Shared Memory 1a2b");
  ReplayFormatName(s, sizeof s, kReplayCaptionBase, "1a2b");
  EXPECT_STREQ(s, "ZARVO Driver Page Replay 1a2b");
}

}  // namespace

// The producer's note is only its own spool file: a KRT_REPLAY_NOTE the
// user's environment carried in names no note, and nothing is written to
// or removed from it.
TEST_F(Replay, OnlyTheProducersOwnNoteIsANote) {
  const std::string spool = KrtStateDir("spool");
  const std::string parent = std::to_string(getppid()), other = std::to_string(getppid() + 1);
  const struct {
    std::string note;
    bool taken;
  } cases[] = {
      {spool + "/" + parent + "-replaynote-Ab12Cd.spl", true},
      {spool + "/" + other + "-replaynote-Ab12Cd.spl", false},
      {spool + "/" + parent + "-jobnote-Ab12Cd.spl", false},
      {spool + "/" + parent + "-replaynote-Ab12Cd.txt", false},
      {spool + "/" + parent + "-replaynote-x/../../notes.spl", false},
      {KrtStateRoot() + "/notes.txt", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    setenv("KRT_REPLAY_NOTE", c.note.c_str(), 1);
    EXPECT_EQ(ProducersReplayNote(), c.taken ? c.note : std::string());
  }
  unsetenv("KRT_REPLAY_NOTE");
  EXPECT_EQ(ProducersReplayNote(), "");
}
