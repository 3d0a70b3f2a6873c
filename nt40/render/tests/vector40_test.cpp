// rendr40's vector output: brushes realised for the engine, paths, clips
// and lines as the printer's commands.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/clip.h"
#include "nt351/render/core/pathwrite.h"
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

class Vector40Test : public Rendr40Test {
 protected:
  KRT_DDI_PDEV* Vector(int model) {
    HANDLE h = Printer(model);
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags &= ~QV40F_RASTER;
    return Enable(h, &dm);
  }
  // The device's drawing surface as the engine hands it to the driver.
  static SURFOBJ Surface(KRT_DDI_PDEV* p) {
    SURFOBJ so{};
    so.dhpdev = p->dhpdev;
    so.hdev = KrtDdiDeviceHandle(p);
    return so;
  }
};

TEST_F(Vector40Test, BrushesAreRealisedAsTheSharedRecord) {
  KRT_DDI_PDEV* p = Vector(1);
  ASSERT_NE(p, nullptr);
  SURFOBJ so = Surface(p);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_DIAGCROSS, 0x0000FF, 0xFFFFFF);
  KrtBrushSetTarget(hatch, &so);
  const auto* rb = static_cast<const QVRBRUSH*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->hatch, static_cast<DWORD>(HS_DIAGCROSS));
  EXPECT_EQ(rb->palSize, 2u);
  ULONG pal[2];
  std::memcpy(pal, reinterpret_cast<const BYTE*>(rb) + rb->palOffset, sizeof pal);
  EXPECT_EQ(pal[0], 0xFFFFFFu);
  EXPECT_EQ(pal[1], 0x0000FFu);
  EXPECT_EQ(Rec(p)->currentSurface, &so);

  // An 8 x 8 one-bit pattern keeps its bits, rows 32 bits apart.
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* pat = EngLockSurface(reinterpret_cast<HSURF>(bm));
  ASSERT_NE(pat, nullptr);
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
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(bytes), count);
  *written = count;
  return QV_SINK_TAKEN;
}

// A zero-filled rendr40 record, its page set up, whose channel writes into
// `out`.
struct Record40 {
  QVPDEV40* rec = static_cast<QVPDEV40*>(std::calloc(1, sizeof(QVPDEV40)));
  std::string out;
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
    dev->chnl->jobId = 1;
    QVPrnStateSetUp(&rec->ps, &rec->chnl, FALSE, FALSE, 4800, 6800);
    Take();
  }
  ~Record40() {
    QVFreeChnl(&rec->chnl);
    std::free(rec);
  }
  std::string Take() {
    QVFlushChnl(&rec->chnl);
    std::string s;
    s.swap(out);
    return s;
  }
};

// The commands of a stream, one a line: parameters joined by ";" and the
// command name.
std::string Commands(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err))
      << err;
  std::string s;
  for (const auto& it : items) {
    for (size_t i = 0; i < it.params.size(); ++i) s += (i ? ";" : "") + it.params[i];
    s += it.name + "\n";
  }
  return s;
}

struct Batch {
  FLONG flags;
  std::vector<POINTL> pts;  // device pixels
};

PATHOBJ* MakePath(const std::vector<Batch>& batches) {
  PATHOBJ* ppo = KrtPathCreate();
  for (const Batch& b : batches) {
    std::vector<POINTFIX> f;
    for (const POINTL& p : b.pts) f.push_back(POINTFIX{p.x * 16, p.y * 16});
    KrtPathAddRecord(ppo, b.flags, f.data(), static_cast<ULONG>(f.size()));
  }
  return ppo;
}

const FLONG kWhole = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
const FLONG kOpen = PD_BEGINSUBPATH | PD_ENDSUBPATH;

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
  for (BYTE flags1 : {BYTE(QV40P1_CLIPPATH), BYTE(0)}) {
    for (INT mode : {QV_PATH_STROKE, QV_PATH_FILL, QV_PATH_CLIP}) {
      Record40 r(flags1);
      PATHOBJ* ppo = MakePath(path);
      SetLastError(0);
      EXPECT_EQ(QVCommonPath(r.rec, ppo, mode, FP_ALTERNATEMODE), 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      EXPECT_EQ(r.Take(), "") << int(flags1) << " " << mode;
      EngDeletePath(ppo);
    }
  }
}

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
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err));
  return items;
}

TEST(Path40, PolygonsUpTo128SubpathsThenTheCurveForm) {
  for (ULONG n : {128u, 129u}) {
    std::vector<Batch> path;
    for (ULONG i = 0; i < n; ++i) {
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
    firstIndex += static_cast<long long>(want[k]) - 1;
  }
  EXPECT_EQ(items[2].numbers[2 * 7240 - 2], 39999 % 4000);
  EngDeletePath(ppo);
}

TEST(Clip40, EachComplexityAndARepeatedClipPath) {
  Record40 r(QV40P1_CLIPPATH);
  const RECTL two[2] = {{0, 0, 100, 50}, {0, 50, 40, 90}};
  CLIPOBJ* pco = KrtClipCreate(two, 2, nullptr);
  RECTL out{};
  EXPECT_EQ(QVbDoClipObj(r.rec, pco, &out), QV_CLIP_PATH);
  const std::string first = Commands(r.Take());
  EXPECT_EQ(first.rfind("2cmE\n0bgpG\n0;0;0mvpG\n", 0), 0u) << first;
  EXPECT_NE(first.find("enpG\n0;2capG\n"), std::string::npos) << first;
  EXPECT_EQ(out.right, 101);
  EXPECT_EQ(out.bottom, 91);
  // The same region again: the printer still holds it.
  CLIPOBJ* again = KrtClipClone(pco);
  EXPECT_EQ(QVbDoClipObj(r.rec, again, nullptr), QV_CLIP_PATH);
  EXPECT_EQ(Commands(r.Take()), "2cmE\n0;2capG\n");
  // A new page sets the printer's clip back to the page: sent in full.
  QVPrnStateSetUp(&r.rec->ps, &r.rec->chnl, FALSE, FALSE, 4800, 6800);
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
  EXPECT_NE(r.Take(), "");
  KrtClipDelete(rect);
  KrtClipDelete(again);
  KrtClipDelete(pco);
}

}  // namespace
}  // namespace qv40test
