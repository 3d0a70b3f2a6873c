// The colour and raster-operation model: requests against the mirror give
// exact command bytes, sent only when the printer's state changes; the
// ROP4 and pen-mix tables. The records live outside any device record, on a
// channel with its own buffer and sink, as the page set-up leaves them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/core/overlay.h"
#include "nt40/render/doc40.h"
#include "nt40/render/entries40.h"
#include "nt40/render/rop40.h"

namespace {

// Appends the bytes to the string behind ctx and reports the full count as written, so the channel
// has nothing left over to offer again.
INT Collect(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes), count);
  *written = count;
  return QV_SINK_TAKEN;
}

// The channel is handed the addresses of buffer and out, so a Mirror must stay where it was built:
// a copy would go on writing into the first one's string.
struct Mirror {
  BYTE buffer[64];
  std::string out;
  QVCHNL chnl{};
  QVPRNSTATE ps{};
  QVPAGE40 geom{};
  QVOVLREC ovl{};
  QVROP4REC rop{};
  QVPENMIX pen{};
  explicit Mirror(bool fineshade = false, bool rop3Printer = true) {
    const QVCHNLSINK sink{Collect, nullptr, &out};
    QVInitChnl(&chnl, buffer, sizeof buffer, &sink);
    // A live job number. With -1 the requests send nothing, as DeadChannelKeepsTheMirror shows.
    chnl.jobId = 1;
    // 101 levels are the percentages 0 to 100 in steps of 1, so the expected grays are not rounded
    // any coarser.
    geom.grayLevels = 101;
    ovl.macroId = -1;
    QVPrnStateSetUp(&ps, &chnl, fineshade, rop3Printer, 100, 200);
    // Drops the set-up's own colour space and screen commands, so that the first step of a test
    // sees just its own bytes.
    Take();
  }
  ~Mirror() { QVFreeChnl(&chnl); }
  // What the requests since the last call sent.
  std::string Take() {
    // Short commands can still sit in the 64-byte buffer; without the flush they would turn up in
    // the next step's bytes.
    QVFlushChnl(&chnl);
    std::string s;
    // The swap leaves out empty, which is what makes each call return new bytes alone.
    s.swap(out);
    return s;
  }
};

// Red comes first in the three bytes: kRed gives 70, which is 100 less the roughly 30 percent that
// red adds to brightness.
const BYTE kBlack[3] = {0, 0, 0}, kWhite[3] = {255, 255, 255}, kGray[3] = {128, 128, 128}, kRed[3] = {255, 0, 0};

std::string G(const std::string& s) { return "\x1d" + s; }

// A zero-filled rendr40 record whose channel writes into `out`.
struct Record40 {
  // May be null, so a test asserts on rec before it touches the record; the destructor allows for
  // that early exit.
  QVPDEV40* rec = static_cast<QVPDEV40*>(std::calloc(1, sizeof(QVPDEV40)));
  std::string out;
  BYTE buf[64];
  // The core's view, once the test has set the record's fields.
  QVDEV* Device() {
    QVDEV* dev = QVDevice40(rec);
    const QVCHNLSINK sink{Collect, nullptr, &out};
    QVInitChnl(dev->chnl, buf, sizeof buf, &sink);
    dev->chnl->jobId = 1;
    return dev;
  }
  // The channel lies inside the record, so it has to be released before the record's memory is.
  ~Record40() {
    if (rec) QVFreeChnl(&rec->chnl);
    std::free(rec);
  }
};

// The first flag picks the colour space (0 or 1) and the second the screen mode (1 without it, 2
// with it). The literals are split after \x1d because a hex escape takes in the hex digits that
// follow it, so the 0 or 1 would become part of the escape.
TEST(Rop40, PageSetUpSendsSpaceAndScreen) {
  const struct {
    bool fineshade, rop3;
    const char* bytes;
  } cases[] = {{false, false, "\x1d" "0csE\x1d" "1tsE"},
               {false, true, "\x1d" "0csE\x1d" "2tsE"},
               {true, true, "\x1d" "1csE\x1d" "2tsE"}};
  for (const auto& c : cases) {
    // A channel built by hand, since Mirror's constructor throws away the very bytes checked here.
    BYTE buf[64];
    std::string out;
    QVCHNL chnl{};
    const QVCHNLSINK sink{Collect, nullptr, &out};
    QVInitChnl(&chnl, buf, sizeof buf, &sink);
    chnl.jobId = 1;
    QVPRNSTATE ps{};
    QVPrnStateSetUp(&ps, &chnl, c.fineshade, c.rop3, 100, 200);
    QVFlushChnl(&chnl);
    EXPECT_EQ(out, c.bytes);
    // The page size given to the set-up, 100 by 200, becomes the remembered clip's right and
    // bottom edges.
    EXPECT_EQ(ps.rclClip.right, 100);
    EXPECT_EQ(ps.rclClip.bottom, 200);
    EXPECT_EQ(ps.drawKind, 4);
    // No operation code from 0x00 to 0xFF equals -1, so the remembered operation cannot match a
    // real request.
    EXPECT_EQ(ps.rop3, -1);
  }
}

// One request of a sequence and the bytes it sends.
struct Step {
  const char* what;
  // A plain function pointer takes only lambdas without captures, so whatever one step leaves for
  // the next has to live in the Mirror.
  void (*run)(Mirror*);
  // An empty string means that the request matched the remembered state and must send nothing.
  std::string bytes;
};

// Runs the steps on one Mirror, so their order is part of the test: each result depends on the
// state the earlier steps left. A mismatch does not stop the run, so one wrong step can make later
// ones fail too.
void RunSteps(Mirror* m, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    s.run(m);
    EXPECT_EQ(m->Take(), s.bytes) << s.what;
  }
}

// The command carries the object, then 0 and a gray or 1 and a pattern number. Gray counts ink:
// black is 100, white 0, and 128 gives (255 - 128) / 255, about 49.8, sent as 50. The object is
// compared along with the value, which is why the same black goes out again for object 1.
TEST(Rop40, SelectionsInColourSpaceZero) {
  Mirror m;
  RunSteps(&m, {
      {"black for object 0", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, FALSE, kBlack, 0); }, G("0;0;100spE")},
      {"the same again: nothing", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, FALSE, kBlack, 0); }, ""},
      {"the same gray for object 1", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 1, FALSE, kBlack, 0); }, G("1;0;100spE")},
      {"mid gray", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 1, FALSE, kGray, 0); }, G("1;0;50spE")},
      {"red by its weights", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 1, FALSE, kRed, 0); }, G("1;0;70spE")},
      {"white", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 1, FALSE, kWhite, 0); }, G("1;0;0spE")},
      {"pattern 3", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, TRUE, nullptr, 3); }, G("0;1;3spE")},
      {"pattern 3 again: nothing", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, TRUE, nullptr, 3); }, ""},
  });
}

TEST(Rop40, SelectionsInColourSpaceOneAreNeverCompared) {
  // Set up this way the printer starts in colour space 1 and screen mode 2, so no step has to
  // change either of them first.
  Mirror m(true, true);
  RunSteps(&m, {
      {"mid gray for object 1", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 1, 1, FALSE, kGray, 0); }, G("1;0;100spE") + G("1;1;128ccE")},
      {"again: both again", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 1, 1, FALSE, kGray, 0); }, G("1;0;100spE") + G("1;1;128ccE")},
      {"object 2 counts as 0", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 1, 2, FALSE, kBlack, 0); }, G("0;0;100spE") + G("1;0;0ccE")},
      // Screen mode 2: the pattern stays in the 8-bit space, after the
      // 8-bit value is reset.
      {"a pattern in screen mode 2", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 1, 0, TRUE, nullptr, 2); }, G("1;0;0ccE") + G("0;1;2spE")},
  });
  // The black request left its 8-bit value (255 - 255) and object.
  EXPECT_EQ(m.ps.colorValue8, 0);
  // The request named object 2; what is remembered is the object it was mapped to.
  EXPECT_EQ(m.ps.colorObject8, 0);
}

// The resend flag adds the current screen mode after a colour space command, but a request for the
// space already in effect sends neither. The steps build on one another: pattern 4 goes out twice
// because the return to space 0 in between drops the remembered selection.
TEST(Rop40, ColourSpaceChangesAndScreenResend) {
  Mirror m(false, false);  // space 0, screen mode 1
  RunSteps(&m, {
      {"to space 1 with the resend flag", [](Mirror* m) { QVChangeColorSpace(&m->ps, &m->chnl, 1, TRUE); }, G("1csE") + G("1tsE")},
      {"already there", [](Mirror* m) { QVChangeColorSpace(&m->ps, &m->chnl, 1, TRUE); }, ""},
      // In screen mode 1 a pattern request for space 1 returns to space 0.
      {"a pattern for space 1 in screen mode 1", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 1, 1, TRUE, nullptr, 4); }, G("0csE") + G("1;1;4spE")},
      {"to space 1 without resend", [](Mirror* m) { QVChangeColorSpace(&m->ps, &m->chnl, 1, FALSE); }, G("1csE")},
      {"back to 0 forgets the selection", [](Mirror* m) { QVChangeColorSpace(&m->ps, &m->chnl, 0, FALSE); }, G("0csE")},
      {"so pattern 4 goes out again", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 1, TRUE, nullptr, 4); }, G("1;1;4spE")},
      {"screen mode 1 unchanged", [](Mirror* m) { QVSetScreenMode(&m->ps, &m->chnl, 1); }, ""},
      {"screen mode 2", [](Mirror* m) { QVSetScreenMode(&m->ps, &m->chnl, 2); }, G("2tsE")},
  });
  EXPECT_EQ(m.ps.selGray, -1);  // the pattern selection set it unset
}

// A pattern number is raised by 16 while a form is being created, so 2 is sent as 18. The mirror
// keeps the number as requested; if it kept 18, the second request for 2 would look like a change
// and be sent again.
TEST(Rop40, PatternWhileAFormIsCreatedUsesTheOverlayRange) {
  Mirror m;
  m.ovl.ovlOn = 1;
  m.ovl.ovlKind = QV_OVL_KIND_CREATE;
  RunSteps(&m, {
      {"pattern 2 goes out as 18", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, TRUE, nullptr, 2); }, G("0;1;18spE")},
      {"remembered as 2: nothing", [](Mirror* m) { QVSelectPenOrBrush(&m->geom, &m->ps, &m->chnl, &m->ovl, FALSE, 0, 0, TRUE, nullptr, 2); }, ""},
  });
  EXPECT_EQ(m.ps.selPattern, 2);
}

// The mode is translated before it is compared: 2 stays 2, 100 becomes 1, and 1 and 7 both become
// 0. That is why 7 right after 1 sends nothing.
TEST(Rop40, BackgroundModes) {
  Mirror m;
  RunSteps(&m, {
      {"2 stays 2", [](Mirror* m) { QVSetBkMode(&m->ps, &m->chnl, 2); }, G("2owE")},
      {"again: nothing", [](Mirror* m) { QVSetBkMode(&m->ps, &m->chnl, 2); }, ""},
      {"opaque", [](Mirror* m) { QVSetBkMode(&m->ps, &m->chnl, 100); }, G("1owE")},
      {"transparent", [](Mirror* m) { QVSetBkMode(&m->ps, &m->chnl, 1); }, G("0owE")},
      {"any other is transparent too", [](Mirror* m) { QVSetBkMode(&m->ps, &m->chnl, 7); }, ""},
  });
}

// Kind and code are compared together after translation. 0xAAAA and 0x1234 both become 204 with
// kind 3, already in effect, so they are silent. With the flag set, 0xF0F0 is taken as 0xA0, which
// the step before left in effect, so it is silent too; the same request without the flag then
// sends 240.
TEST(Rop40, RasterOperationsAndTheNoResendRule) {
  Mirror m;
  RunSteps(&m, {
      // The set-up's kind 4 makes the first request go out whatever it is.
      {"first after set-up", [](Mirror* m) { m->rop.rop4 = 0xCCCC; QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, G("3;204wfE")},
      {"the same: nothing", [](Mirror* m) { QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, ""},
      {"destination only is source copy", [](Mirror* m) { m->rop.rop4 = 0xAAAA; QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, ""},
      {"unlisted is source copy", [](Mirror* m) { m->rop.rop4 = 0x1234; QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, ""},
      {"pattern over a transparent background", [](Mirror* m) { m->rop.rop4 = 0xAAF0; QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, G("1;160wfE")},
      {"pattern copy after a coloured hatch", [](Mirror* m) { m->rop.rop4 = 0xF0F0; m->rop.flags |= QV40R_PATCOPY_AS_A0; QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, ""},
      {"the next pattern copy", [](Mirror* m) { QVNewSelectRop3(&m->rop, &m->ps, &m->chnl); }, G("1;240wfE")},
      {"the same code with another kind", [](Mirror* m) { QVSetDrawObjectAndROP(&m->ps, &m->chnl, 0xF0, 2); }, G("2;240wfE")},
  });
  // The flag serves one pattern copy and is cleared even though that request sent nothing.
  EXPECT_EQ(m.rop.flags & QV40R_PATCOPY_AS_A0, 0u);
}

// A form ran between the page's requests: its own commands may have set
// every mode, and the re-initialisation after it sent the colour space and
// the screen mode. A request the mirror held before the form goes out
// again; one for what the re-initialisation sent does not, and the other
// colour space and screen mode are sent, whatever the page had before.
TEST(Rop40, AfterAFormTheRequestsOfThePageGoOutAgain) {
  for (bool fineshade : {false, true}) {
    Record40 r;
    ASSERT_NE(r.rec, nullptr);
    // QVOvlReinitPGI_HT receives nothing but the record, so these flags have to agree with the
    // arguments given to QVPrnStateSetUp below.
    r.rec->flags1 = QV40P1_ROP3 | (fineshade ? QV40P1_FINESHADE : 0);
    r.rec->geom.grayLevels = 101;
    QVDEV* dev = r.Device();
    QVPRNSTATE* ps = &r.rec->ps;
    QVCHNL* c = &r.rec->chnl;
    QVPrnStateSetUp(ps, c, fineshade, TRUE, 100, 200);
    // space is the colour space the re-initialisation sends for this setting, and other the one it
    // leaves unsent.
    const INT space = fineshade ? 1 : 0, other = 1 - space;
    // What the page asks for: a line width, a pattern for lines, a
    // picture, an opaque background, then a gray image's screen mode and
    // the colour space the re-initialisation does not send.
    LINEATTRS line{};
    line.elWidth.l = 3;
    // Run twice: first to fill the mirror before the form, then to show what is sent again. It
    // ends in the other colour space and in screen mode 1, the opposite of what the
    // re-initialisation sends.
    auto page = [&] {
      QVSetLineAttrs(dev, &line, nullptr);
      QVSelectPenOrBrush(&r.rec->geom, ps, c, &r.rec->ovl, FALSE, space, 1, TRUE, nullptr, 3);
      QVSetDrawObjectAndROP(ps, c, 0xCC, 3);
      QVSetBkMode(ps, c, 100);
      QVChangeColorSpace(ps, c, other, FALSE);
      QVSetScreenMode(ps, c, 1);
    };
    page();
    QVFlushChnl(c);
    // The first run's bytes do not matter here; it is needed for the state it leaves behind.
    r.out.clear();
    QVOvlReinitPGI_HT(r.rec);
    QVFlushChnl(c);
    // Position 0 is required, so these commands must come first; others may follow them.
    EXPECT_EQ(r.out.find(fineshade ? G("1csE") + G("2tsE") + G("1;1;0ccE") : G("0csE") + G("2tsE")), 0u)
        << fineshade << ": " << r.out;
    r.out.clear();
    // The screen mode and colour space as the re-initialisation sent
    // them: nothing.
    QVSetScreenMode(ps, c, 2);
    QVChangeColorSpace(ps, c, space, FALSE);
    page();
    QVFlushChnl(c);
    // The order is that of the calls in page(). With fineshade the pattern is requested in space 1
    // under screen mode 2, so the reset of the 8-bit value precedes it. 0xCC appears as 204, and
    // background mode 100 as 1.
    EXPECT_EQ(r.out, G("3;1;1lwG") + G("0;0lpG") + (fineshade ? G("1;0;0ccE") : "") + G("1;1;3spE") +
                         G("3;204wfE") + G("1owE") + G(fineshade ? "0csE" : "1csE") + G("1tsE"))
        << fineshade;
  }
}

// The low byte of the mix is the foreground and the high byte the background. Foreground 0x0D
// gives 0xF0 (240), or 0xA0 (160) when the background is 0x0B. The line kind goes out as 2 and the
// fill kind as 1; the second step sets no kind and relies on the one before.
TEST(Rop40, PenMixesBecomeLineOperations) {
  Mirror m;
  RunSteps(&m, {
      {"pen copy, opaque background", [](Mirror* m) { m->pen.mix = 0x0D0D; m->pen.drawKind = QV40_KIND_LINE; QVNewSelectRop2(&m->pen, &m->ps, &m->chnl); }, G("2;240wfE")},
      {"pen copy over a transparent background", [](Mirror* m) { m->pen.mix = 0x0B0D; QVNewSelectRop2(&m->pen, &m->ps, &m->chnl); }, G("2;160wfE")},
      {"xor as a fill", [](Mirror* m) { m->pen.mix = 0x0707; m->pen.drawKind = QV40_KIND_FILL; QVNewSelectRop2(&m->pen, &m->ps, &m->chnl); }, G("1;90wfE")},
  });
}

TEST(Rop40, BothTables) {
  // In the rows with two equal bytes, kind 1 goes with codes whose result does not depend on the
  // source and kind 3 with those that use it; 0xAAAA is the exception, turned into source copy. In
  // 0x5A the two bit pairs of each hex digit are equal, so the source makes no difference; in 0x66
  // they differ. The last four rows all end as source copy, 0xCC with kind 3.
  const struct {
    ULONG rop4;
    INT rop3, kind;
  } rop4s[] = {{0x0000, 0x00, 1}, {0x0505, 0x05, 1}, {0x0A0A, 0x0A, 1}, {0x0F0F, 0x0F, 1}, {0x1111, 0x11, 3},
               {0x2222, 0x22, 3}, {0x3333, 0x33, 3}, {0x4444, 0x44, 3}, {0x5050, 0x50, 1}, {0x5555, 0x55, 1},
               {0x5A5A, 0x5A, 1}, {0x5F5F, 0x5F, 1}, {0x6666, 0x66, 3}, {0x8888, 0x88, 3}, {0xA0A0, 0xA0, 1},
               {0xA5A5, 0xA5, 1}, {0xA8A8, 0xA8, 3}, {0xAAF0, 0xA0, 1}, {0xABAB, 0xAB, 3}, {0xAFAF, 0xAF, 1},
               {0xB8B8, 0xB8, 3}, {0xBBBB, 0xBB, 3}, {0xC0C0, 0xC0, 3}, {0xCCCC, 0xCC, 3}, {0xE2E2, 0xE2, 3},
               {0xECEC, 0xEC, 3}, {0xEEEE, 0xEE, 3}, {0xEFEF, 0xEF, 3}, {0xF0F0, 0xF0, 1}, {0xF5F5, 0xF5, 1},
               {0xFAFA, 0xFA, 1}, {0xFBFB, 0xFB, 3}, {0xFCFC, 0xFC, 3}, {0xFFFF, 0xFF, 1}, {0xAAAA, 0xCC, 3},
               {0x00CC, 0xCC, 3}, {0xF0AA, 0xCC, 3}, {0x1CCCC, 0xCC, 3}};
  for (const auto& e : rop4s) {
    // Fresh flags for each row: a pattern-copy flag left set would turn the 0xF0F0 row into 0xA0.
    ULONG flags = 0;
    // Neither -1 is a valid result, so an output the call failed to set shows up as a mismatch.
    INT rop3 = -1, kind = -1;
    QVRop4ToRop3(e.rop4, &flags, &rop3, &kind);
    EXPECT_EQ(rop3, e.rop3) << std::hex << e.rop4;
    EXPECT_EQ(kind, e.kind) << std::hex << e.rop4;
  }
  // Indexed by the foreground mix. Entry 0 lies outside 1 to 16 and gives 0xF0, the same as pen
  // copy at entry 13.
  const INT rop2s[17] = {0xF0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  for (ULONG fg = 0; fg <= 16; ++fg) EXPECT_EQ(QVRop2ToRop3(0x0D00 | fg), rop2s[fg]) << fg;
  EXPECT_EQ(QVRop2ToRop3(0x0B0B), 0xAA);  // no operation, whatever the background
  EXPECT_EQ(QVRop2ToRop3(0x0B0D), 0xA0);
  // Xor keeps its code over a transparent background, unlike the pen copy above.
  EXPECT_EQ(QVRop2ToRop3(0x0B07), 0x5A);
  EXPECT_EQ(QVRop2ToRop3(0x0B11), 0xA0);  // outside 1..16: as a pen copy
}

TEST(Rop40, JobStartWithoutJobControlLines) {
  Mirror m;
  QVStartJobChnl(&m.chnl, TRUE);
  EXPECT_EQ(m.Take(), "");
  QVStartJobChnl(&m.chnl, FALSE);
  // The length is given because the sequence ends in two zero bytes; built from the bare literal,
  // the string would stop after eight.
  EXPECT_EQ(m.Take(), std::string("\x1bS\x1b\x1bS\x1c\x1bz\0\0", 10));
}

TEST(Rop40, ClipRectangleStaysWithinThePage) {
  // rendr40's geometry caps right + 1 and bottom + 1 at the page size.
  Record40 r;
  ASSERT_NE(r.rec, nullptr);
  r.rec->geom.printWidth = 100;
  r.rec->geom.printHeight = 200;
  QVDEV* dev = r.Device();
  // The comparison works on the cut rectangle before 1 is added. 300 by 400 is cut to 100 by 200,
  // as the case before it was, and sends nothing. 99 by 199 differs from that, so it is sent,
  // although adding 1 produces the same bytes.
  const struct {
    RECTL in;
    const char* bytes;  // NULL: nothing sent
  } cases[] = {{{10, 20, 30, 40}, "10;20;31;41caE"},
               {{-5, -5, 500, 500}, "0;0;100;200caE"},
               {{0, 0, 300, 400}, nullptr},  // cut to the same rectangle
               {{0, 0, 99, 199}, "0;0;100;200caE"},
               {{0, 0, 50, 199}, "0;0;51;200caE"}};
  std::string want;
  for (const auto& c : cases) {
    // A copy, because the call takes a pointer to a rectangle that is not const and the table is
    // const. It hides the outer r, the record, until the end of the loop body.
    RECTL r = c.in;
    QVDoClipRect(dev->page, dev->ps, dev->chnl, &r);
    QVFlushChnl(dev->chnl);
    if (c.bytes) want += G(c.bytes);
  }
  // The output is never cleared between cases, so an unwanted command from the silent case would
  // show here, though without naming the case.
  EXPECT_EQ(r.out, want);
}

TEST(Rop40, HalftoneScreenByTheTwoEnhancedHalftoneLevels) {
  const struct {
    SHORT levelA, levelB;
    ULONG dpi;
    // The strings holding the eight data bytes get an explicit length, since those bytes begin
    // with zeros. The row with both levels at 3 expects the first command alone.
    std::string bytes;
  } cases[] = {
      {2, 0, 600, G("1;45;106htmE")},
      {3, 3, 600, G("1;45;71htmE")},
      {4, 0, 300, G("1;45;53htmE")},
      {1, 0, 300, G("1;45;106htmE")},
      {1, 0, 600, G("1;45;141htmE")},
      {0, 1, 600, G("1;45;141htmE") + G("8;1ccr{E") + std::string("\0\0\x14\x28\x3c\x50\x64\x64", 8)},
      {0, 2, 600, G("1;45;141htmE") + G("8;1ccr{E") + std::string("\0\0\x1e\x28\x3c\x46\x64\x64", 8)},
      {0, 4, 600, G("1;45;141htmE") + G("8;1ccr{E") + std::string("\0\0\x28\x1e\x46\x3c\x64\x64", 8)},
      {0, 5, 600, G("1;45;141htmE") + G("8;1ccr{E") + std::string("\0\0\x28\x14\x50\x3c\x64\x64", 8)},
  };
  for (const auto& c : cases) {
    Record40 r;
    ASSERT_NE(r.rec, nullptr);
    r.rec->geom.dpiX = r.rec->geom.dpiY = c.dpi;
    r.rec->job.fineshadeDensity = c.levelA;
    r.rec->job.fineshadeBright = c.levelB;
    QVDEV* dev = r.Device();
    // Sent on every call, compared with nothing.
    QVOutputPGIAdjust(dev);
    QVOutputPGIAdjust(dev);
    QVFlushChnl(dev->chnl);
    // Two calls in a row must give the same bytes twice, so a comparison with earlier state would
    // fail here.
    EXPECT_EQ(r.out, c.bytes + c.bytes) << c.levelA << " " << c.levelB << " " << c.dpi;
  }
}

// The mirror records requests, not deliveries: with no job the state still moves to opaque (1) and
// to gray 100 although no byte leaves. A match in the mirror is therefore no proof that the
// printer received the command.
TEST(Rop40, DeadChannelKeepsTheMirror) {
  Mirror m;
  m.chnl.jobId = -1;
  QVSetBkMode(&m.ps, &m.chnl, 100);
  QVSelectPenOrBrush(&m.geom, &m.ps, &m.chnl, &m.ovl, FALSE, 0, 1, FALSE, kBlack, 0);
  EXPECT_EQ(m.Take(), "");
  EXPECT_EQ(m.ps.bkModeSent, 1);
  EXPECT_EQ(m.ps.selGray, 100);
}

TEST(Rop40, DamagedGrayLevelCountsAsEveryPercentage) {
  // A model word outside 2..101 would divide by zero in the rounding.
  for (ULONG v : {0u, 1u, 102u, 65535u}) EXPECT_EQ(QVGrayLevels(v), 101u) << v;
  // Both ends of the accepted range, 2 and 101, pass through unchanged.
  for (ULONG v : {2u, 5u, 101u}) EXPECT_EQ(QVGrayLevels(v), v) << v;
  Mirror m;
  m.geom.grayLevels = 5;  // steps of 25
  // Five levels allow 0, 25, 50, 75 and 100; red's 70 goes to the nearest, 75.
  QVSelectPenOrBrush(&m.geom, &m.ps, &m.chnl, &m.ovl, FALSE, 0, 1, FALSE, kRed, 0);
  EXPECT_EQ(m.Take(), G("1;0;75spE"));
}

// The paper looked for is 9. The devmode's source, 4, wins if it holds that paper, even when
// source 1 comes earlier with the same one. Next comes another source that holds it, then the
// first with a nonzero paper, and failing that the devmode's source stays.
TEST(Rop40, SourceOfAPropertyWithoutPapersStays) {
  QVDEVPROPERTY prop{};
  QVDEVMODE40 dm{};
  dm.dm.dmDefaultSource = 4;
  const struct {
    const char* what;
    WORD count;
    WORD sources[3][2];  // source, paper
    LONG want;
  } cases[] = {
      {"no papers at all", 3, {{1, 0}, {4, 0}, {5, 0}}, 4},
      {"no entries", 0, {}, 4},
      {"the devmode's source holds it", 3, {{1, 9}, {4, 9}, {5, 0}}, 4},
      {"another source holds it", 3, {{1, 13}, {4, 8}, {5, 9}}, 5},
      {"none holds it: the first with a paper", 3, {{1, 0}, {4, 0}, {5, 13}}, 5},
  };
  for (const auto& c : cases) {
    prop.sourceCount = c.count;
    // prop is shared by the cases, so all three entries are rewritten each time, including those
    // beyond the count; otherwise a case would see papers from the one before.
    for (int i = 0; i < 3; ++i) {
      prop.sources[i].wSource = c.sources[i][0];
      prop.sources[i].wFormId = c.sources[i][1];
    }
    EXPECT_EQ(QVChangeSource(&prop, &dm, 9, nullptr), c.want) << c.what;
  }
}

}  // namespace
