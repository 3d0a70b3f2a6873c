// rendr40's vector output: brushes realised for the engine, paths, clips
// and lines as the printer's commands.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/overlay.h"
#include "nt351/render/core/pathwrite.h"
#include "nt351/render/tests/decode.h"
#include "nt40/render/brush40.h"
#include "nt40/render/rop40.h"
#include "nt40/render/tests/fixture40.h"
#include "nt40/render/vpath40.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/engpath.h"
#include "platform/gdi/engsurf.h"
#include "settings/nt40/qvdevmode40.h"
#include "tools/streamdecode/streamdecode.h"

namespace qv40test {
namespace {

// Tests built on this fixture go through the enabled device. They take the surface by value, so
// the local copy has to outlive each brush call that still points at it.
class Vector40Test : public Rendr40Test {
 protected:
  // The device's drawing surface as the engine hands it to the driver.
  static SURFOBJ Surface(KRT_DDI_PDEV* p) {
    // Only the two device fields are filled in. The rest stays zero, so this surface leads to the
    // driver but has no bits of its own to draw on.
    SURFOBJ so{};
    so.dhpdev = p->dhpdev;
    so.hdev = KrtDdiDeviceHandle(p);
    return so;
  }
};

TEST_F(Vector40Test, BrushesAreRealisedAsTheSharedRecord) {
  KRT_DDI_PDEV* p = EnableVector(1);
  ASSERT_NE(p, nullptr);
  SURFOBJ so = Surface(p);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_DIAGCROSS, 0x0000FF, 0xFFFFFF);
  // The target must be set before the realisation is asked for, because the surface is the only
  // link from the brush to the driver that realises it.
  KrtBrushSetTarget(hatch, &so);
  const auto* rb = static_cast<const QVRBRUSH*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->hatch, static_cast<DWORD>(HS_DIAGCROSS));
  EXPECT_EQ(rb->palSize, 2u);
  ULONG pal[2];
  // The palette lies palOffset bytes into the same record and is copied out as plain bytes. Entry
  // 0 is the background and entry 1 the foreground, the reverse of the order in which the hatch
  // was given its colours.
  std::memcpy(pal, reinterpret_cast<const BYTE*>(rb) + rb->palOffset, sizeof pal);
  EXPECT_EQ(pal[0], 0xFFFFFFu);
  EXPECT_EQ(pal[1], 0x0000FFu);
  EXPECT_EQ(Rec(p)->currentSurface, &so);

  // An 8 x 8 one-bit pattern keeps its bits, rows 32 bits apart.
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* pat = EngLockSurface(reinterpret_cast<HSURF>(bm));
  ASSERT_NE(pat, nullptr);
  // One marked byte in row 3 is enough to show the row spacing. The source steps by lDelta, while
  // the realised copy must hold the byte at 32 + 3 * 4 = 44, after a 32-byte header and three
  // 4-byte rows. Eight such rows put the palette at 64.
  static_cast<BYTE*>(pat->pvScan0)[3 * pat->lDelta] = 0x5A;
  const ULONG colors[2] = {0, 0xFFFFFF};
  BRUSHOBJ* pb = KrtBrushCreatePattern(pat, colors, 2);
  KrtBrushSetTarget(pb, &so);
  rb = static_cast<const QVRBRUSH*>(BRUSHOBJ_pvGetRbrush(pb));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->width, 8u);
  EXPECT_EQ(rb->height, 8u);
  EXPECT_EQ(rb->format, static_cast<DWORD>(BMF_1BPP));
  EXPECT_EQ(rb->flags & BMF_TOPDOWN, static_cast<DWORD>(BMF_TOPDOWN));
  // The hatch styles run from 0 to 5, so a value above 6 can't be mistaken for one of them.
  EXPECT_GT(rb->hatch, 6u);
  EXPECT_EQ(rb->palOffset, 32u + 8 * 4);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(rb)[32 + 3 * 4], 0x5A);

  // A pattern without bits is refused.
  EXPECT_FALSE(KRT_DDI_FN(drv_, DrvRealizeBrush)(pb, &so, nullptr, nullptr, nullptr, 7));
  KrtBrushDelete(pb);
  KrtBrushDelete(hatch);
  EngUnlockSurface(pat);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// --- Paths and clips on a bare record ---------------------------------------

INT Collect(void* ctx, const BYTE* bytes, DWORD count, DWORD* written) {
  // Appends by count, not as a C string, so zero bytes in the stream survive. It must append
  // because one stream may arrive in several pieces.
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes), count);
  *written = count;
  return QV_SINK_TAKEN;
}

// A zero-filled rendr40 record, its page set up, whose channel writes into
// `out`.
struct Record40 {
  // Owned here and released in the destructor. The sink keeps working through the address of
  // `out`, so a record must stay where it was built and not be copied.
  QVPDEV40* rec = static_cast<QVPDEV40*>(std::calloc(1, sizeof(QVPDEV40)));
  std::string out;
  // Much smaller than the streams of the long path tests, so part of a stream may already be in
  // `out` while the rest still waits here.
  BYTE buf[256];
  explicit Record40(BYTE flags1) {
    rec->flags1 = flags1;
    rec->geom.printWidth = 4800;
    rec->geom.printHeight = 6800;
    rec->geom.halftoneLevels = 6;
    rec->ovl.macroId = -1;
    QVDEV* dev = QVDevice40(rec);
    const QVCHNLSINK sink{Collect, nullptr, &out};
    QVInitChnl(dev->chnl, buf, sizeof buf, &sink);
    // The id must not be -1: the line test further down sets that value to get a channel on which
    // nothing is sent.
    dev->chnl->jobId = 1;
    QVPrnStateSetUp(&rec->ps, &rec->chnl, FALSE, FALSE, 4800, 6800);
    // Throws away whatever the page setup wrote, so that the first Take of a test returns that
    // test's commands alone.
    Take();
  }
  ~Record40() {
    // The channel lies inside the record and so goes first. `out` is still alive at this point,
    // since members are destroyed only after the destructor body.
    QVFreeChnl(&rec->chnl);
    std::free(rec);
  }
  std::string Take() {
    // Without the flush, bytes still waiting in the buffer would be missing here and turn up in
    // the next Take. The swap then empties `out` without moving it, so the sink's pointer stays
    // good.
    QVFlushChnl(&rec->chnl);
    std::string s;
    s.swap(out);
    return s;
  }
};

// The commands of a stream, one a line: parameters joined by ";" and the
// command name.
std::string Commands(const std::string& bytes) {
  std::string s = qvtest::Listing(bytes);
  for (char& ch : s)
    if (ch == ' ') ch = '\n';
  // An empty stream stays an empty string instead of becoming a lone newline. Otherwise each
  // command ends in a newline, which lets a search match the end of a command exactly.
  return s.empty() ? s : s + "\n";
}

// One record of an engine path: its PD_ flags and its points. A subpath may be spread over several
// batches, with the begin flag on the first and the end flag on the last.
struct Batch {
  FLONG flags;
  std::vector<POINTL> pts;  // device pixels
};

// Builds the path one record per batch, keeping the batch borders as given. The caller owns the
// result and releases it with EngDeletePath.
PATHOBJ* MakePath(const std::vector<Batch>& batches) {
  PATHOBJ* ppo = KrtPathCreate();
  for (const Batch& b : batches) {
    std::vector<POINTFIX> f;
    // Path points are 28.4 fixed point, 16 units to the pixel, so pixel 50 is stored as 800.
    for (const POINTL& p : b.pts) f.push_back(POINTFIX{p.x * 16, p.y * 16});
    KrtPathAddRecord(ppo, b.flags, f.data(), static_cast<ULONG>(f.size()));
  }
  return ppo;
}

const FLONG kWhole = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
const FLONG kOpen = PD_BEGINSUBPATH | PD_ENDSUBPATH;

// A filled rectangle loses its last column and row: corners 10;20 and 50;60 go out as 10;20 and
// 49;59, always starting at the upper left whatever corner the path began with. The last drpG
// number follows mode and fill: 0 stroke, 1 winding fill, 2 alternate fill, and 3 and 4 the same
// two fills with a stroke. A batch without the begin flag adds a second lnpG but no new move.
TEST(Path40, PathCommandsOfEachShape) {
  const struct {
    const char* what;
    INT mode;
    FLONG fill;
    std::vector<Batch> path;
    const char* commands;
  } cases[] = {
      {"rectangle across", QV_PATH_FILL, FP_ALTERNATEMODE,
       {{kWhole, {{10, 20}, {50, 20}, {50, 60}, {10, 60}, {10, 20}}}},
       "2cmE\n1bgpG\n0;10;20mvpG\n0;4;49;20;49;59;10;59;10;20lnpG\nclpG\nenpG\n1;2drpG\n1cmE\n"},
      {"rectangle down, from the far corner", QV_PATH_FILL, FP_WINDINGMODE,
       {{kWhole, {{50, 60}, {50, 20}, {10, 20}, {10, 60}, {50, 60}}}},
       "2cmE\n1bgpG\n0;10;20mvpG\n0;4;49;20;49;59;10;59;10;20lnpG\nclpG\nenpG\n1;1drpG\n1cmE\n"},
      {"five points, no rectangle", QV_PATH_STROKE, 0,
       {{kOpen, {{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 0}}}},
       "2cmE\n1bgpG\n0;0;0mvpG\n0;4;10;0;10;10;5;15;0;0lnpG\nenpG\n1;0drpG\n1cmE\n"},
      {"four points continuing a subpath", QV_PATH_FILLSTROKE, FP_ALTERNATEMODE,
       {{PD_BEGINSUBPATH, {{0, 0}, {10, 0}}}, {PD_ENDSUBPATH | PD_CLOSEFIGURE, {{10, 10}, {0, 10}, {0, 5}, {0, 0}}}},
       "2cmE\n1bgpG\n0;0;0mvpG\n0;1;10;0lnpG\n0;4;10;10;0;10;0;5;0;0lnpG\nclpG\nenpG\n1;4drpG\n1cmE\n"},
      {"a move and one curve", QV_PATH_FILLSTROKE, FP_WINDINGMODE,
       {{kWhole | PD_BEZIERS, {{0, 0}, {5, 10}, {15, 10}, {20, 0}}}},
       "2cmE\n1bgpG\n0;0;0mvpG\n0;3;5;10;15;10;20;0bzpG\nclpG\nenpG\n1;3drpG\n1cmE\n"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, since the printer state kept in it would otherwise carry over
    // and change what the next case sends.
    Record40 r(QV40P1_CLIPPATH);
    PATHOBJ* ppo = MakePath(c.path);
    EXPECT_EQ(QVCommonPath(r.rec, ppo, c.mode, c.fill), 1) << c.what;
    EXPECT_EQ(Commands(r.Take()), c.commands) << c.what;
    EngDeletePath(ppo);
  }
}

TEST(Path40, ABrokenCurveBatchSendsNothing) {
  // Five points in a curve batch that begins its subpath: four after the
  // move, no whole curve. The batch before it is fine, yet nothing is sent,
  // so the printer is never left in path mode.
  const std::vector<Batch> path = {{kWhole, {{0, 0}, {9, 0}, {9, 9}}},
                                   {kWhole | PD_BEZIERS, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}}};
  // Runs both ways of sending a path, with path commands and as separate figures. Each must find
  // the bad batch before its first byte goes out.
  for (BYTE flags1 : {BYTE(QV40P1_CLIPPATH), BYTE(0)}) {
    for (INT mode : {QV_PATH_STROKE, QV_PATH_FILL, QV_PATH_CLIP}) {
      Record40 r(flags1);
      PATHOBJ* ppo = MakePath(path);
      // Cleared first, so the code read after the call can only come from this call and not from
      // an earlier pass of the loops.
      SetLastError(0);
      EXPECT_EQ(QVCommonPath(r.rec, ppo, mode, FP_ALTERNATEMODE), 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      EXPECT_EQ(r.Take(), "") << int(flags1) << " " << mode;
      EngDeletePath(ppo);
    }
  }
}

// A polyline has no closing command, so a closed one repeats its first point at the end. A polygon
// gives the number of subpaths, then each one's point count and points. In the curve form the
// second number is 1 for closed and 0 for open figures. A stroke sends each subpath as its own
// command, and one curve anywhere in the path puts its plain lines into the curve form too.
TEST(Path40, FigureFormsWithoutPathCommands) {
  const struct {
    const char* what;
    INT mode;
    std::vector<Batch> path;
    const char* commands;
  } cases[] = {
      {"closed polyline ends at its start", QV_PATH_STROKE,
       {{kWhole, {{0, 0}, {10, 0}, {10, 10}}}, {kOpen, {{20, 20}, {30, 30}}}},
       "0;0;10;0;10;10;0;0lG\n20;20;30;30lG\n"},
      {"polygon", QV_PATH_FILL, {{kWhole, {{0, 0}, {10, 0}, {10, 10}}}, {kWhole, {{20, 20}, {30, 20}, {30, 30}}}},
       "2;3;0;0;10;0;10;10;3;20;20;30;20;30;30pG\n"},
      {"curves filled", QV_PATH_FILL,
       {{PD_BEGINSUBPATH, {{0, 0}, {9, 0}}}, {PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS, {{9, 5}, {5, 9}, {0, 9}}}},
       "1;1;1;5;0;0;1;1;9;0;3;3;9;5;5;9;0;9bG\n"},
      {"open curve stroked", QV_PATH_STROKE, {{kOpen | PD_BEZIERS, {{0, 0}, {5, 10}, {15, 10}, {20, 0}}}},
       "1;0;1;4;0;0;3;3;5;10;15;10;20;0bG\n"},
      {"closed curve and lines stroked", QV_PATH_STROKE,
       {{kWhole | PD_BEZIERS, {{0, 0}, {5, 10}, {15, 10}, {20, 0}}}, {kOpen, {{1, 1}, {2, 2}}}},
       "1;1;1;4;0;0;3;3;5;10;15;10;20;0bG\n1;0;1;2;1;1;1;1;2;2bG\n"},
  };
  for (const auto& c : cases) {
    Record40 r(0);
    PATHOBJ* ppo = MakePath(c.path);
    EXPECT_EQ(QVCommonPath(r.rec, ppo, c.mode, FP_ALTERNATEMODE), 1) << c.what;
    EXPECT_EQ(Commands(r.Take()), c.commands) << c.what;
    EngDeletePath(ppo);
  }
}

std::vector<krtdecode::Item> Items(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string err;
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value. On a decoding error the test is marked as failed and goes on with the items returned so
  // far.
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err));
  return items;
}

// Either side of the limit gives a single command. With 128 triangles the polygon holds 1 + 128 *
// 7 = 897 numbers; with 129 the curve form holds 3 + 129 * 9 = 1164.
TEST(Path40, PolygonsUpTo128SubpathsThenTheCurveForm) {
  for (ULONG n : {128u, 129u}) {
    std::vector<Batch> path;
    for (ULONG i = 0; i < n; ++i) {
      // Each triangle is 2 wide and starts 4 after the one before, so neighbours never touch and
      // stay separate subpaths.
      const LONG x = static_cast<LONG>(i) * 4;
      path.push_back({kWhole, {{x, 0}, {x + 2, 0}, {x + 2, 2}}});
    }
    Record40 r(0);
    PATHOBJ* ppo = MakePath(path);
    EXPECT_EQ(QVCommonPath(r.rec, ppo, QV_PATH_FILL, FP_WINDINGMODE), 1);
    const auto items = Items(r.Take());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, n == 128 ? "pG" : "bG");
    EXPECT_EQ(items[0].Num(0), static_cast<long long>(n));
    // Polygon: per subpath its count and 3 points; curve form: two flags,
    // then per subpath its count, the first point, the line run's kind and
    // count and its 2 points.
    EXPECT_EQ(items[0].numbers.size(), n == 128 ? 1 + n * 7 : 3 + n * 9);
    EngDeletePath(ppo);
  }
}

TEST(Path40, ALongPolylineStaysConnectedAcrossCommands) {
  // 40000 points over two batches: 16381, 16381 and 7240 points, each later
  // command starting at the last point of the one before.
  std::vector<POINTL> a, b;
  // The coordinates encode the index, x = i % 4000 and y = i / 4000, so a point found in the
  // output can be traced back to its place. The batch border at 25000 falls inside the second
  // command, which must run on across it.
  for (LONG i = 0; i < 40000; ++i) (i < 25000 ? a : b).push_back(POINTL{i % 4000, i / 4000});
  PATHOBJ* ppo = MakePath({{PD_BEGINSUBPATH, a}, {PD_ENDSUBPATH, b}});
  Record40 r(0);
  EXPECT_EQ(QVCommonPath(r.rec, ppo, QV_PATH_STROKE, 0), 1);
  const auto items = Items(r.Take());
  ASSERT_EQ(items.size(), 3u);
  const size_t want[] = {16381, 16381, 7240};
  long long firstIndex = 0;
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(items[k].name, "lG");
    ASSERT_EQ(items[k].numbers.size(), 2 * want[k]);
    // The command's first point is point firstIndex of the polyline.
    EXPECT_EQ(items[k].Num(0), firstIndex % 4000);
    EXPECT_EQ(items[k].Num(1), firstIndex / 4000);
    // One less than the count, because the last point is sent again as the next command's first.
    // The commands start at points 0, 16380 and 32760, and the third ends at 32760 + 7239 = 39999.
    firstIndex += static_cast<long long>(want[k]) - 1;
  }
  // The x of the last point, second from the end of the numbers; it shows that the tail of the
  // polyline isn't lost.
  EXPECT_EQ(items[2].numbers[2 * 7240 - 2], 39999 % 4000);
  EngDeletePath(ppo);
}

// The steps build on each other: what is sent depends on the clip the record believes the printer
// holds, so they can't be reordered or split without changing the expected bytes.
TEST(Clip40, EachComplexityAndARepeatedClipPath) {
  Record40 r(QV40P1_CLIPPATH);
  const RECTL two[2] = {{0, 0, 100, 50}, {0, 50, 40, 90}};
  CLIPOBJ* pco = KrtClipCreate(two, 2, nullptr);
  RECTL out{};
  EXPECT_EQ(QVbDoClipObj(r.rec, pco, &out), QV_CLIP_PATH);
  const std::string first = Commands(r.Take());
  // rfind with position 0 matches only at the start of the string, so this checks a prefix: path
  // mode, path begun, and a move to the first rectangle's corner.
  EXPECT_EQ(first.rfind("2cmE\n0bgpG\n0;0;0mvpG\n", 0), 0u) << first;
  EXPECT_NE(first.find("enpG\n0;2capG\n"), std::string::npos) << first;
  // For a clip path the bounds come back one larger at the right and bottom, 101 and 91 for a
  // region ending at 100 and 90. When the caller enumerates, the same region gives 100.
  EXPECT_EQ(out.right, 101);
  EXPECT_EQ(out.bottom, 91);
  // The same region again: the printer still holds it.
  CLIPOBJ* again = KrtClipClone(pco);
  // The clone is a different object, so the match can't rest on the object's address. Only the
  // commands that select the held path are sent, not the path itself.
  EXPECT_EQ(QVbDoClipObj(r.rec, again, nullptr), QV_CLIP_PATH);
  EXPECT_EQ(Commands(r.Take()), "2cmE\n0;2capG\n");
  // A new page sets the printer's clip back to the page: sent in full.
  QVPrnStateSetUp(&r.rec->ps, &r.rec->chnl, FALSE, FALSE, 4800, 6800);
  // Drops the page setup's own output, so the next Take can be compared with the first one byte
  // for byte.
  r.Take();
  EXPECT_EQ(QVbDoClipObj(r.rec, again, nullptr), QV_CLIP_PATH);
  EXPECT_EQ(Commands(r.Take()), first);

  // Without path commands the caller enumerates; a rectangle and no clip
  // set the printer's clip rectangle.
  r.rec->flags1 = 0;
  EXPECT_EQ(QVbDoClipObj(r.rec, pco, &out), QV_CLIP_ENUM);
  EXPECT_EQ(r.Take(), "");
  EXPECT_EQ(out.right, 100);
  const RECTL one = {10, 20, 30, 40};
  CLIPOBJ* rect = KrtClipCreate(&one, 1, nullptr);
  EXPECT_EQ(QVbDoClipObj(r.rec, rect, &out), QV_CLIP_RECT);
  EXPECT_EQ(out.left, 10);
  EXPECT_NE(r.Take(), "");
  EXPECT_EQ(QVbDoClipObj(r.rec, nullptr, nullptr), QV_CLIP_NONE);
  // The printer still holds the rectangle from the call before, so having no clip has to be sent
  // as well.
  EXPECT_NE(r.Take(), "");
  KrtClipDelete(rect);
  KrtClipDelete(again);
  KrtClipDelete(pco);
}

// --- Brushes ----------------------------------------------------------------

// A bare record the engine realises brushes for: its surface names a device
// whose driver table lists rendr40's DrvRealizeBrush.
struct Device40 : Record40 {
  KRT_DDI_DRIVER drv{};
  KRT_DDI_PDEV dev{};
  SURFOBJ so{};
  Device40(BYTE flags1, ULONG dpi) : Record40(flags1) {
    rec->magic = QV40_PDEV_MAGIC;
    rec->geom.dpiX = rec->geom.dpiY = dpi;
    rec->geom.grayLevels = 101;
    // The engine reaches the driver through this table: surface to device handle, device to
    // driver, driver to function. This is the only entry filled in, and the dhpdev passed along
    // the way is the bare record itself.
    drv.pfn[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(&DrvRealizeBrush);
    dev.driver = &drv;
    dev.dhpdev = reinterpret_cast<DHPDEV>(rec);
    so.dhpdev = dev.dhpdev;
    so.hdev = KrtDdiDeviceHandle(&dev);
    rec->currentSurface = &so;
  }
  // Takes the brush over: it is deleted with the device, so a test must not delete it. It also
  // points the brush at this surface, which has to happen before its first realisation.
  BRUSHOBJ* Own(BRUSHOBJ* b) {
    KrtBrushSetTarget(b, &so);
    brushes.push_back(b);
    return b;
  }
  // Runs before the base destructor, so the brushes go while the record, the device and the driver
  // table they were realised through still exist.
  ~Device40() {
    for (BRUSHOBJ* b : brushes) KrtBrushDelete(b);
  }
  std::vector<BRUSHOBJ*> brushes;
};

// Names of the commands, "|" between them.
std::string Names(const std::vector<krtdecode::Item>& items) {
  std::string s;
  for (const auto& it : items) s += (s.empty() ? "" : "|") + it.name;
  return s;
}

std::vector<uint8_t> Tile(const BYTE* t, size_t n, bool complement) {
  std::vector<uint8_t> v(t, t + n);
  if (complement)
    for (auto& b : v) b = static_cast<uint8_t>(~b);
  return v;
}

TEST(Brush40, HatchesDownloadOncePerPageInTheirFirstPolarity) {
  for (ULONG dpi : {300u, 600u}) {
    Device40 d(QV40P1_ROP3, dpi);
    BRUSHOBJ* cross = d.Own(KrtBrushCreateHatch(HS_CROSS, 0x000000, 0xFFFFFF));
    POINTL org{0, 0};
    RECTL rc{0, 0, 10, 10};
    // Inverted first (a blit's inverting ROP): the tile goes out complemented
    // and the hatch is selected with colour-table entry 0.
    EXPECT_EQ(QVPatFill(d.rec, cross, &org, 0x0F0F, &rc, TRUE, FALSE, nullptr, 0, nullptr, nullptr), QV_PAT_READY);
    auto items = Items(d.Take());
    // A tile of 16 by 16 dots at one bit each is 16 * 2 = 32 bytes; at 600 dpi it is 32 by 32, so
    // 32 * 4 = 128 bytes, taken from the larger table.
    const size_t n = dpi < 600 ? 32 : 128;
    const BYTE* table = dpi < 600 ? HatchPattern[HS_CROSS] : HatchPattern32[HS_CROSS];
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].name, "sp{E");
    EXPECT_EQ(items[0].numbers, (std::vector<long long>{static_cast<long long>(n), HS_CROSS, dpi < 600 ? 16 : 32,
                                                       dpi < 600 ? 16 : 32}));
    EXPECT_EQ(items[0].data, Tile(table, n, true));
    EXPECT_EQ(items[1].name, "spE");
    EXPECT_EQ(items[1].numbers, (std::vector<long long>{0, 1, HS_CROSS}));
    // Plain afterwards, for a line: the tile the printer holds is reused.
    EXPECT_EQ(QVPatFill(d.rec, cross, &org, 0x0D0D, &rc, FALSE, TRUE, nullptr, 1, nullptr, nullptr), QV_PAT_READY);
    items = Items(d.Take());
    // The printer holds the complemented tile, yet the plain request sends no second one; only the
    // selection before it changes.
    EXPECT_EQ(Names(items).find("sp{E"), std::string::npos) << Names(items);
    EXPECT_EQ(items[0].numbers, (std::vector<long long>{1, 1, HS_CROSS}));
    // A new page downloads it again.
    QVPrnStateSetUp(&d.rec->ps, &d.rec->chnl, FALSE, TRUE, 4800, 6800);
    d.Take();
    EXPECT_EQ(QVPatFill(d.rec, cross, &org, 0x0D0D, &rc, FALSE, TRUE, nullptr, 1, nullptr, nullptr), QV_PAT_READY);
    items = Items(d.Take());
    ASSERT_FALSE(items.empty());
    // The new page forgets the polarity along with the tile. This time the first use is plain, so
    // the bytes go out as they stand in the table.
    EXPECT_EQ(items[0].data, Tile(table, n, false));
  }
}

TEST(Brush40, FormCreationRaisesPatternNumbersBy16) {
  for (BYTE flags1 : {BYTE(QV40P1_ROP3), BYTE(0)}) {
    Device40 d(flags1, 300);
    d.rec->ovl.ovlOn = 1;
    d.rec->ovl.ovlKind = QV_OVL_KIND_CREATE;
    BRUSHOBJ* h = d.Own(KrtBrushCreateHatch(HS_BDIAGONAL, 0x000000, 0xFFFFFF));
    POINTL org{0, 0};
    RECTL rc{0, 0, 10, 10};
    EXPECT_EQ(QVPatFill(d.rec, h, &org, 0x0D0D, &rc, FALSE, TRUE, nullptr, 0, nullptr, nullptr), QV_PAT_READY);
    const auto items = Items(d.Take());
    size_t k = 0;
    while (k < items.size() && items[k].name != "sp{E") ++k;
    ASSERT_LT(k, items.size()) << Names(items);
    // HS_BDIAGONAL is 3, so the pattern is downloaded as 19. The selection that follows must name
    // the same raised number, or it would pick a pattern other than the one just sent.
    EXPECT_EQ(items[k].Num(1), HS_BDIAGONAL + 16);
    while (k < items.size() && items[k].name != "spE") ++k;
    // The search goes on from the download instead of starting over, so the selection found is one
    // that follows it.
    ASSERT_LT(k, items.size()) << Names(items);
    EXPECT_EQ(items[k].Num(2), HS_BDIAGONAL + 16);
  }
}

TEST(Brush40, AColouredHatchUnderPatternCopyPaintsItsColourFirst) {
  const RECTL rects[2] = {{0, 0, 100, 50}, {0, 50, 40, 90}};
  for (BYTE clipPath : {BYTE(0), BYTE(QV40P1_CLIPPATH)}) {
    Device40 d(QV40P1_ROP3 | clipPath, 300);
    // The raster operation is set in the record as well as passed to QVPatFill below.
    d.rec->rop.rop4 = 0xF0F0;
    // Background red: the colour the pattern copy is combined with.
    BRUSHOBJ* h = d.Own(KrtBrushCreateHatch(HS_HORIZONTAL, 0x000000, 0x0000FF));
    CLIPOBJ* pco = KrtClipCreate(rects, 2, nullptr);
    POINTL org{0, 0};
    RECTL rc{5, 6, 70, 80};
    EXPECT_EQ(QVPatFill(d.rec, h, &org, 0xF0F0, &rc, FALSE, FALSE, pco, 0, nullptr, nullptr), QV_PAT_READY);
    const auto items = Items(d.Take());
    std::vector<std::vector<long long>> painted;
    for (const auto& it : items)
      if (it.name == "rG") painted.push_back(it.numbers);
    if (clipPath) {
      // Inside the clip path: the bounds, pulled in by one like the clip's
      // own rectangles, then the end of the clip path.
      EXPECT_EQ(painted, (std::vector<std::vector<long long>>{{5, 6, 69, 79, 0}}));
      // The trailing bar requires another command after the clip path is selected, so the painting
      // is inside it.
      EXPECT_NE(Names(items).find("capG|"), std::string::npos) << Names(items);
      EXPECT_NE(Names(items).find("rG|cmE"), std::string::npos) << Names(items);
    } else {
      // Without a clip path the colour is painted once per clip rectangle, each ending one short:
      // 100 by 50 ends at 99;49. The rectangles go out whole, not cut to the bounds 5,6 to 70,80.
      EXPECT_EQ(painted, (std::vector<std::vector<long long>>{{0, 0, 99, 49, 0}, {0, 50, 39, 89, 0}}));
      EXPECT_EQ(Names(items).find("cmE"), std::string::npos) << Names(items);
    }
    // The colour painted as an area, then the hatch selected for the copy.
    EXPECT_EQ(Names(items).substr(Names(items).find("spE")), "spE|htmE|dmG|wfE|rG" + std::string(clipPath ? "|cmE" : "|rG") + "|sp{E|spE|htmE");
    EXPECT_TRUE(d.rec->rop.flags & QV40R_PATCOPY_AS_A0);
    // A path caller lets the engine draw a coloured hatch.
    EXPECT_EQ(QVPatFill(d.rec, h, &org, 0x0D0D, &rc, FALSE, TRUE, pco, 0, nullptr, nullptr), QV_PAT_DONE);
    KrtClipDelete(pco);
  }
}

TEST(Brush40, BlackAndWhitePenMixesOnAMixPrinter) {
  const struct {
    // R2_BLACK (1) and R2_WHITE (16), given in both bytes of the mix. Neither uses the pen's
    // colour, so the red brush must come out as 100 for black and 0 for white.
    ULONG mix;
    long long gray;
  } cases[] = {{0x0101, 100}, {0x1010, 0}};
  for (const auto& c : cases) {
    Device40 d(0, 300);
    BRUSHOBJ* red = d.Own(KrtBrushCreateSolid(0x0000FF));
    POINTL org{0, 0};
    RECTL rc{0, 0, 10, 10};
    EXPECT_EQ(QVPatFill(d.rec, red, &org, c.mix, &rc, FALSE, TRUE, nullptr, 0, nullptr, nullptr), QV_PAT_READY);
    const std::string cmds = Commands(d.Take());
    EXPECT_NE(cmds.find("0;0;" + std::to_string(c.gray) + "spE\n"), std::string::npos) << cmds;
    EXPECT_NE(cmds.find("1owE\n"), std::string::npos) << cmds;
  }
}

TEST(Brush40, AnEightByEightBlackAndWhitePatternBecomesTheUserPattern) {
  for (BYTE flags1 : {BYTE(QV40P1_ROP3), BYTE(0)}) {
    for (FLONG order : {FLONG(BMF_TOPDOWN), FLONG(0)}) {
      Device40 d(flags1, 600);
      HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, order, nullptr);
      SURFOBJ* pat = EngLockSurface(reinterpret_cast<HSURF>(bm));
      ASSERT_NE(pat, nullptr);
      auto* bits = static_cast<BYTE*>(pat->pvBits);
      // A single dot per row, one place further each time, makes all eight rows different, so a
      // wrong order or a missed turn shows in the bytes. The rows are 4 bytes apart although only
      // the first byte carries pixels.
      for (int r = 0; r < 8; ++r) bits[r * 4] = static_cast<BYTE>(1u << r);
      const ULONG colors[2] = {0, 0xFFFFFF};
      BRUSHOBJ* pb = d.Own(KrtBrushCreatePattern(pat, colors, 2));
      POINTL org{0, 0};
      RECTL rc{0, 0, 10, 10};
      // A path caller lets the engine draw any pattern.
      EXPECT_EQ(QVPatFill(d.rec, pb, &org, 0x0D0D, &rc, FALSE, TRUE, nullptr, 0, nullptr, nullptr), QV_PAT_DONE);
      // (A mix printer has set the background mode by then.)
      EXPECT_EQ(d.Take(), flags1 ? "" : "\x1d" "1owE");
      EXPECT_EQ(QVPatFill(d.rec, pb, &org, 0xF0F0, &rc, FALSE, FALSE, nullptr, 0, nullptr, nullptr), QV_PAT_READY);
      auto items = Items(d.Take());
      if (!flags1) {
        // The background mode of a pattern copy goes first.
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].name, "owE");
        items.erase(items.begin());
      }
      ASSERT_FALSE(items.empty());
      EXPECT_EQ(items[0].name, "sp{E");
      EXPECT_EQ(items[0].numbers, (std::vector<long long>{32, QV40_USER_PATTERN, 16, 16}));
      // The complemented rows, bottom-up patterns turned over, each byte
      // twice across and the eight rows twice down.
      std::vector<uint8_t> want;
      // Sixteen rows from eight. For a bottom-up bitmap the first row out is the last one stored:
      // y = 0 gives r = 7, so 0x80 complemented to 0x7F, written twice. Top-down, y = 0 gives
      // 0xFE.
      for (int y = 0; y < 16; ++y) {
        const int r = order == BMF_TOPDOWN ? y % 8 : 7 - y % 8;
        const auto v = static_cast<uint8_t>(~(1u << r));
        want.push_back(v);
        want.push_back(v);
      }
      EXPECT_EQ(items[0].data, want);
      bool selected = false;
      for (const auto& it : items) selected |= it.name == "spE" && it.numbers == std::vector<long long>{0, 1, 160};
      EXPECT_TRUE(selected) << Names(items);
      EngUnlockSurface(pat);
      EngDeleteSurface(reinterpret_cast<HSURF>(bm));
    }
  }
}

TEST(Brush40, PatternFillRepeatsTheComplementedRows) {
  BYTE bits[32] = {};
  for (int r = 0; r < 8; ++r) bits[r * 4] = static_cast<BYTE>(r * 17);
  // With TRUE the rows are taken from the last to the first. The target of 32 by 24 dots is 4
  // bytes across and three repeats down; row 0 comes from source row 7, 119 or 0x77, and is
  // complemented to 0x88. The result comes from the pool and goes back through QV40PoolFree.
  BYTE* t = PatternFill(bits, TRUE, 8, 8, 32, 24);
  ASSERT_NE(t, nullptr);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t[y * 4 + x], static_cast<BYTE>(~((7 - y % 8) * 17))) << y << "," << x;
  QV40PoolFree(t);
}

// --- The line and path entry points ----------------------------------------

// An engine bitmap as the device's surface, for what the engine draws.
struct Bitmap40 {
  HBITMAP bm = EngCreateBitmap(SIZEL{64, 64}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* pso = EngLockSurface(reinterpret_cast<HSURF>(bm));
  // The bitmap has real bits but names the test device, so driver calls on it reach the record
  // while the engine can still draw into it.
  explicit Bitmap40(const Device40& d) {
    pso->dhpdev = d.so.dhpdev;
    pso->hdev = d.so.hdev;
  }
  ~Bitmap40() {
    EngUnlockSurface(pso);
    EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  // Sets all bits, white in a one-bit bitmap, padding included. Inked looks for any byte that
  // differs, so drawing in white would go unnoticed.
  void Clear() { std::memset(pso->pvBits, 0xFF, pso->cjBits); }
  // Something drawn since the last Clear.
  bool Inked() const {
    const auto* b = static_cast<const BYTE*>(pso->pvBits);
    for (ULONG i = 0; i < pso->cjBits; ++i)
      if (b[i] != 0xFF) return true;
    return false;
  }
};

// An enumerated clip repeats the line for each rectangle, each time after a caE that is one larger
// at the right and bottom: 100;50 becomes 101;51. With a clip path the line is sent once and the
// path mode is closed afterwards, which is why only 1cmE is left at the end.
TEST(Line40, ALineWithItsAttributesThroughEachClip) {
  const RECTL rects[2] = {{0, 0, 100, 50}, {0, 50, 40, 90}};
  const struct {
    const char* what;
    BYTE flags1;
    int clipRects;
    const char* tail;  // the commands after the brush selection
  } cases[] = {
      {"no clip", 0, 0, "1;45;106htmE\n0dmG\n1;0;3lwG\n0;0lpG\n10;20;30;40lG\n"},
      {"enumerated", 0, 2,
       "1;45;106htmE\n0dmG\n1;0;3lwG\n0;0lpG\n0;0;101;51caE\n10;20;30;40lG\n0;50;41;91caE\n10;20;30;40lG\n"},
      {"clip path", QV40P1_CLIPPATH, 2, "1cmE\n"},
  };
  for (const auto& c : cases) {
    Device40 d(c.flags1, 300);
    BRUSHOBJ* black = d.Own(KrtBrushCreateSolid(0));
    CLIPOBJ* pco = c.clipRects ? KrtClipCreate(rects, 2, nullptr) : nullptr;
    RECTL bounds{10, 20, 31, 41};
    EXPECT_TRUE(DrvLineTo(&d.so, pco, black, 10, 20, 30, 40, &bounds, 0x0D0D)) << c.what;
    const std::string cmds = Commands(d.Take());
    const std::string tail = c.tail;
    ASSERT_GE(cmds.size(), tail.size()) << c.what;
    // Compared from the end, because the commands in front depend on how the brush was selected.
    EXPECT_EQ(cmds.substr(cmds.size() - tail.size()), tail) << c.what << "\n" << cmds;
    if (c.flags1) {
      EXPECT_NE(cmds.find("capG\n10;20;30;40lG\n1cmE\n"), std::string::npos) << cmds;
    }
    EXPECT_EQ(d.rec->pen.drawKind, static_cast<ULONG>(QV40_KIND_LINE));
    if (pco) KrtClipDelete(pco);
  }
}

TEST(Line40, TheEngineDrawsWhatThePrinterCannotAndADeadChannelNothing) {
  Device40 d(QV40P1_ROP3, 300);
  Bitmap40 page(d);
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* pat = EngLockSurface(reinterpret_cast<HSURF>(bm));
  std::memset(pat->pvBits, 0x55, pat->cjBits);
  const ULONG two[2] = {0x0000FF, 0x00FF00};
  BRUSHOBJ* pattern = d.Own(KrtBrushCreatePattern(pat, two, 2));
  BRUSHOBJ* redHatch = d.Own(KrtBrushCreateHatch(HS_CROSS, 0x000000, 0x0000FF));
  RECTL bounds{0, 0, 64, 64};
  for (BRUSHOBJ* b : {pattern, redHatch}) {
    page.Clear();
    // Moves the brush from the device's surface without bits to the bitmap, where the engine has
    // something to draw on.
    KrtBrushSetTarget(b, page.pso);
    EXPECT_TRUE(DrvLineTo(page.pso, nullptr, b, 0, 5, 63, 5, &bounds, 0x0D0D));
    EXPECT_EQ(d.Take(), "");
    EXPECT_TRUE(page.Inked());
  }
  // This solid black line is one the printer can draw, so only the dead channel explains the empty
  // output. The call still reports success. It comes last because the channel stays dead from here
  // on.
  d.rec->chnl.jobId = -1;
  BRUSHOBJ* black = d.Own(KrtBrushCreateSolid(0));
  EXPECT_TRUE(DrvLineTo(&d.so, nullptr, black, 0, 0, 9, 9, &bounds, 0x0D0D));
  EXPECT_EQ(d.Take(), "");
  EngUnlockSurface(pat);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
}

// The three calls share one record and their order counts: the second sends the line attributes,
// so the third, with the same ones, must send no lwG. The first dmG number changes with the call:
// 1 for fill, 2 for stroke and fill, 0 for stroke.
TEST(Paths40, EntryPointsSendBrushModeAndPath) {
  const std::vector<Batch> square = {{kWhole, {{10, 20}, {50, 20}, {50, 60}, {10, 60}, {10, 20}}}};
  for (BYTE rop3 : {BYTE(0), BYTE(QV40P1_ROP3)}) {
    Device40 d(QV40P1_CLIPPATH | rop3, 300);
    BRUSHOBJ* gray = d.Own(KrtBrushCreateSolid(0x808080));
    BRUSHOBJ* black = d.Own(KrtBrushCreateSolid(0));
    POINTL org{0, 0};
    LINEATTRS la{};
    la.elWidth.l = 2;
    PATHOBJ* ppo = MakePath(square);
    EXPECT_TRUE(DrvFillPath(&d.so, ppo, nullptr, gray, &org, 0x0D0D, FP_WINDINGMODE));
    std::string cmds = Commands(d.Take());
    EXPECT_NE(cmds.find("1dmG\n2cmE\n1bgpG\n0;10;20mvpG\n0;4;49;20;49;59;10;59;10;20lnpG\nclpG\n"
                        "enpG\n1;1drpG\n1cmE\n"),
              std::string::npos)
        << cmds;
    EXPECT_EQ(d.rec->pen.drawKind, static_cast<ULONG>(QV40_KIND_FILL));
    EXPECT_TRUE(DrvStrokeAndFillPath(&d.so, ppo, nullptr, nullptr, black, &la, gray, &org, 0x0D0D,
                                     FP_ALTERNATEMODE));
    cmds = Commands(d.Take());
    EXPECT_NE(cmds.find("2dmG\n2;1;1lwG\n"), std::string::npos) << cmds;
    EXPECT_NE(cmds.find("1;4drpG\n1cmE\n"), std::string::npos) << cmds;
    EXPECT_TRUE(DrvStrokePath(&d.so, ppo, nullptr, nullptr, black, &org, &la, 0x0D0D));
    cmds = Commands(d.Take());
    EXPECT_NE(cmds.find("0dmG\n"), std::string::npos) << cmds;
    EXPECT_EQ(cmds.find("lwG"), std::string::npos) << cmds;  // unchanged attributes
    EXPECT_NE(cmds.find("1;0drpG\n1cmE\n"), std::string::npos) << cmds;
    EngDeletePath(ppo);
  }
}

// The polygon command carries no fill mode, so without path commands only the alternate fill is
// sent, as one subpath of three points. The winding fill of the same triangle leaves the stream
// empty and marks the bitmap instead.
TEST(Paths40, WindingFillsWithoutPathCommandsGoToTheEngine) {
  Device40 d(0, 300);
  Bitmap40 page(d);
  page.Clear();
  BRUSHOBJ* black = d.Own(KrtBrushCreateSolid(0));
  POINTL org{0, 0};
  PATHOBJ* ppo = MakePath({{kWhole, {{2, 2}, {30, 2}, {30, 30}}}});
  EXPECT_TRUE(DrvFillPath(page.pso, ppo, nullptr, black, &org, 0x0D0D, FP_WINDINGMODE));
  EXPECT_EQ(d.Take(), "");
  EXPECT_TRUE(page.Inked());
  EXPECT_TRUE(DrvFillPath(page.pso, ppo, nullptr, black, &org, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_NE(Commands(d.Take()).find("1dmG\n1;3;2;2;30;2;30;30pG\n"), std::string::npos);
  EngDeletePath(ppo);
}

}  // namespace
}  // namespace qv40test
