// rendr40's bit-block output through the engine side: blits per raster-
// operation family on both dispatchers, 1-bpp and gray-scale images decoded
// back to pixels, the mask split, read-back of the device surface, the
// captured pattern tile, and injected failures.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "nt351/render/core/brush.h"
#include "nt351/render/core/channel.h"
#include "nt351/render/core/dstband.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/ropcells.h"
#include "nt40/render/tests/fixture40.h"
#include "platform/base/globalmem.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/engblt.h"
#include "platform/gdi/engpath.h"
#include "tools/streamdecode/rendr351.h"
#include "tools/streamdecode/streamdecode.h"

namespace qv40test {
namespace {

// A bitmap of the engine's with its pixels set by the test.
struct Bitmap {
  HBITMAP bm = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG cx, LONG cy, ULONG format, FLONG fl = BMF_TOPDOWN) {
    bm = EngCreateBitmap(SIZEL{cx, cy}, 0, format, fl, nullptr);
    so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
  }
  ~Bitmap() {
    if (bm) EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  }
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * y; }
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> v;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      const BYTE* r = Row(y);
      v.insert(v.end(), r, r + (so->lDelta < 0 ? -so->lDelta : so->lDelta));
    }
    return v;
  }
};

struct Image {  // one image command as the printer takes it
  long long x = 0, y = 0, width = 0, rows = 0;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 = black
};

class Blt40Test : public Rendr40Test {
 protected:
  // A vector-mode job on a page of a model-1 printer at dpi; without the
  // ROP3 flag the record is that of a printer driven by background mode
  // and brush selection.
  void Open(bool rop3, bool fineshade, int dpi = 600) {
    HANDLE h = Printer(1, (" b" + std::to_string(++opened_)).c_str());
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags &= ~QV40F_RASTER;
    if (fineshade)
      dm.featureFlags |= QV40F_FINESHADE;
    else
      dm.featureFlags &= ~QV40F_FINESHADE;
    dm.dm.dmPrintQuality = static_cast<short>(dpi);
    dc_ = KrtDdiCreateDC(drv_, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, h);
    ASSERT_NE(dc_, nullptr) << GetLastError();
    pdevs_.push_back(dc_);
    if (!rop3) Rec(dc_)->flags1 &= static_cast<BYTE>(~QV40P1_ROP3);
    ASSERT_EQ((Rec(dc_)->flags1 & QV40P1_FINESHADE) != 0, fineshade);
    ASSERT_TRUE(KrtDdiStartDoc(dc_, u"b", nullptr));
    ASSERT_TRUE(KrtDdiStartPage(dc_));
    so_ = KrtDdiSurface(dc_);
    ASSERT_NE(so_, nullptr);
  }
  void TearDown() override {
    if (dc_) {
      KrtDdiSendPage(dc_);
      KrtDdiEndDoc(dc_);
    }
    Rendr40Test::TearDown();
  }
  // The bytes one call sends.
  template <typename Call>
  std::string Sent(Call call) {
    QVFlushChnl(&Rec(dc_)->chnl);
    KrtEngWriteReset();
    call();
    QVFlushChnl(&Rec(dc_)->chnl);
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string s(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(s.data()), n);
    return s;
  }
  BOOL Blt(SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL rc, POINTL* ptSrc, BRUSHOBJ* pbo,
           ULONG rop4) {
    POINTL zero{0, 0};
    return KRT_DDI_FN(drv_, DrvBitBlt)(so_, src, mask, pco, xlo, &rc, ptSrc, mask ? &zero : nullptr, pbo, &zero,
                                       rop4);
  }
  BOOL Copy(SURFOBJ* trg, SURFOBJ* src, XLATEOBJ* xlo, RECTL rc, POINTL pt) {
    return KRT_DDI_FN(drv_, DrvCopyBits)(trg, src, nullptr, xlo, &rc, &pt);
  }

  // Ends the page and the job.
  void Close() {
    KrtDdiSendPage(dc_);
    KrtDdiEndDoc(dc_);
    dc_ = nullptr;
  }
  // Ends the job and gives its bytes since the last reset.
  std::string CloseJob() {
    Close();
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string job(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(job.data()), n);
    return job;
  }

  KRT_DDI_PDEV* dc_ = nullptr;
  SURFOBJ* so_ = nullptr;
  int opened_ = 0;
};

std::vector<krtdecode::Item> Items(const std::string& bytes) {
  std::vector<krtdecode::Item> items;
  std::string err;
  EXPECT_TRUE(krtdecode::DecodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &items, &err))
      << err;
  return items;
}

// The commands named, with their parameters ("1;0wfE 10;20;11;21;0rG").
std::string Keep(const std::string& bytes, std::initializer_list<const char*> names) {
  std::string s;
  for (const auto& it : Items(bytes)) {
    if (it.kind != krtdecode::Kind::Command) continue;
    for (const char* n : names)
      if (it.name == n) {
        if (!s.empty()) s += ' ';
        for (size_t i = 0; i < it.params.size(); ++i) s += (i ? ";" : "") + it.params[i];
        s += it.name;
      }
  }
  return s;
}

// The 1-bpp images sent (plain, run-length or row-delta), each at the
// position last set, decoded.
std::vector<Image> Images(const std::string& bytes) {
  std::vector<Image> out;
  long long x = 0, y = 0;
  bool runLength = false;
  for (const auto& it : Items(bytes)) {
    if (it.kind != krtdecode::Kind::Command) continue;
    if (it.name == "X") x = it.Num(0);
    if (it.name == "Y") y = it.Num(0);
    if (it.name == "bcI") runLength = it.Num(0) == 3;
    if (it.name == "brI") out.push_back(Image{x, y, it.Num(1), it.Num(2), {}});
    if (it.name == "r{I" && !out.empty()) {  // the row-delta form of the image just begun
      Image& im = out.back();
      std::string err;
      EXPECT_TRUE(krtdecode::DecodeRasterRows(it.data.data(), it.data.size(), static_cast<size_t>((im.width + 7) / 8),
                                              static_cast<size_t>(im.rows), &im.bits, &err))
          << err;
    }
    if (it.name != "bi{I") continue;
    Image im{x, y, it.Num(1), it.Num(2), {}};
    const size_t raw = static_cast<size_t>((im.width + 7) / 8 * im.rows);
    if (runLength) {
      std::string err;
      EXPECT_TRUE(krtdecode::DecodeRunLength(it.data.data(), it.data.size(), raw, &im.bits, &err)) << err;
    } else {
      im.bits.assign(it.data.begin(), it.data.begin() + static_cast<ptrdiff_t>(std::min(raw, it.data.size())));
    }
    out.push_back(im);
  }
  return out;
}

// The gray levels of the gray-scale image sent (method of its table).
std::vector<uint8_t> GrayLevels(const std::string& bytes, int method, size_t width, size_t* rows) {
  std::vector<uint8_t> all;
  *rows = 0;
  for (const auto& it : Items(bytes)) {
    if (it.kind != krtdecode::Kind::Command) continue;
    const size_t n = static_cast<size_t>(it.Num(1));
    if (it.name == "cu{I") {
      all.insert(all.end(), it.data.begin(), it.data.end());
      *rows += n;
    } else if (it.name == "cr{I") {
      std::vector<uint8_t> px;
      std::string err;
      EXPECT_TRUE(krtdecode::DecodeGrayBand(it.data.data(), it.data.size(), method, width, n, &px, &err)) << err;
      all.insert(all.end(), px.begin(), px.end());
      *rows += n;
    }
  }
  return all;
}

constexpr ULONG kBW[2] = {0x000000, 0xFFFFFF};  // bit 0 black, bit 1 white
constexpr ULONG kWB[2] = {0xFFFFFF, 0x000000};

// --- Fills per raster-operation family ---------------------------------------------

struct FillCase {
  bool rop3;
  ULONG rop4;
  RECTL rc;
  const char* expect;  // owE, dmG, wfE and rG commands
};

TEST_F(Blt40Test, FillsOfEachFamilyOnBothDispatchers) {
  const FillCase cases[] = {
      // A one-pixel rectangle keeps its right and bottom; two by one loses one.
      {true, 0x0000, {10, 20, 11, 21}, "1dmG 1;0wfE 10;20;11;21;0rG"},
      {true, 0xFFFF, {10, 20, 12, 21}, "1dmG 1;255wfE 10;20;11;20;0rG"},
      {true, 0x5555, {0, 0, 100, 50}, "1dmG 1;85wfE 0;0;99;49;0rG"},
      {true, 0xF0F0, {5, 5, 9, 9}, "1dmG 1;240wfE 5;5;8;8;0rG"},
      {true, 0xAAAA, {5, 5, 9, 9}, ""},
      {false, 0x0000, {10, 20, 11, 21}, "1owE 1dmG 10;20;11;21;0rG"},
      {false, 0xFFFF, {10, 20, 30, 40}, "1owE 1dmG 10;20;29;39;0rG"},
      {false, 0x5A5A, {10, 20, 30, 40}, ""},
      {false, 0xAAAA, {10, 20, 30, 40}, ""},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rop3 ? "ROP3 " : "mix ") << std::hex << c.rop4);
    Open(c.rop3, false);
    BRUSHOBJ* black = KrtBrushCreateSolid(0);
    BOOL ok = FALSE;
    const std::string s = Sent([&] { ok = Blt(nullptr, nullptr, nullptr, nullptr, c.rc, nullptr, black, c.rop4); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Keep(s, {"owE", "dmG", "wfE", "rG"}), c.expect);
    KrtBrushDelete(black);
    Close();
  }
}

TEST_F(Blt40Test, ClipRectanglesAreEachPaintedOrTheClipIsAPath) {
  const RECTL rects[2] = {{0, 0, 10, 10}, {20, 0, 21, 1}};
  struct Case {
    bool rop3, clipPath;
    const char* expect;
  };
  const Case cases[] = {
      // The dispatcher of raster operations keeps a one-pixel clip
      // rectangle whole; the other pulls every clip rectangle in by one.
      {true, false, "0;0;9;9;0rG 20;0;21;1;0rG"},
      {false, false, "0;0;9;9;0rG 20;0;20;0;0rG"},
      {true, true, "2cmE 0;0;29;29;0rG 1cmE"},
      {false, true, "2cmE 0;0;29;29;0rG 1cmE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rop3 << c.clipPath);
    Open(c.rop3, false);
    if (c.clipPath)
      Rec(dc_)->flags1 |= QV40P1_CLIPPATH;
    else
      Rec(dc_)->flags1 &= static_cast<BYTE>(~QV40P1_CLIPPATH);
    CLIPOBJ* pco = KrtClipCreate(rects, 2, nullptr);
    BRUSHOBJ* black = KrtBrushCreateSolid(0);
    const std::string s =
        Sent([&] { EXPECT_TRUE(Blt(nullptr, nullptr, pco, nullptr, RECTL{0, 0, 30, 30}, nullptr, black, 0x0000)); });
    EXPECT_EQ(Keep(s, {"rG", "cmE"}), c.expect);
    KrtBrushDelete(black);
    KrtClipDelete(pco);
    Close();
  }
}

// --- 1-bpp sources -----------------------------------------------------------------------

TEST_F(Blt40Test, BlackAndWhiteSourcesGoOutAsTheyArePlaced) {
  struct Case {
    bool rop3;
    ULONG rop4;
    const ULONG* palette;
    bool complemented;  // the printer's black is the source's bit 0
    const char* state;  // the wfE or owE command of the image
  };
  const Case cases[] = {
      {true, 0xCCCC, kBW, true, "3;204wfE"},
      {true, 0xCCCC, kWB, false, "3;204wfE"},
      {true, 0x8888, kBW, true, "3;136wfE"},
      {false, 0xCCCC, kBW, true, "2owE"},
      {false, 0xCCCC, kWB, false, "2owE"},
      {false, 0x8888, kBW, true, "0owE"},
      // NOTSRCCOPY inverts on the way.
      {false, 0x3333, kBW, false, "2owE"},
      {false, 0xEEEE, kWB, true, "1owE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rop3 ? "ROP3 " : "mix ") << std::hex << c.rop4 << " " << c.palette[0]);
    Open(c.rop3, false);
    Bitmap src(20, 3, BMF_1BPP);
    for (LONG y = 0; y < 3; ++y) {
      BYTE* r = src.Row(y);
      r[0] = static_cast<BYTE>(0xA5 + y);
      r[1] = 0x0F;
      r[2] = 0xFF;  // the bits past the width go out white
    }
    const std::vector<BYTE> before = src.Bytes();
    ULONG table[2] = {c.palette[0], c.palette[1]};
    XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
    const std::string s =
        Sent([&] { EXPECT_TRUE(Blt(src.so, nullptr, nullptr, &xlo, RECTL{100, 200, 120, 203}, nullptr, nullptr, c.rop4)); });
    const auto images = Images(s);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].x, 100);
    EXPECT_EQ(images[0].y, 200);
    EXPECT_EQ(images[0].width, 20);
    ASSERT_EQ(images[0].bits.size(), 9u);
    for (LONG y = 0; y < 3; ++y)
      for (LONG b = 0; b < 3; ++b) {
        BYTE want = src.Row(y)[b];
        if (c.complemented) want = static_cast<BYTE>(~want);
        if (b == 2) want &= 0xF0;
        EXPECT_EQ(images[0].bits[static_cast<size_t>(y * 3 + b)], want) << y << "," << b;
      }
    EXPECT_NE(Keep(s, {"wfE", "owE"}).find(c.state), std::string::npos) << Keep(s, {"wfE", "owE"});
    EXPECT_EQ(src.Bytes(), before);  // sent from a copy when complemented
    Close();
  }
}

// --- Gray-scale images --------------------------------------------------------------------

// A 24-bpp source whose pixels are pure colours: red, green, blue and a
// gray, a column each, repeated.
void FillColours(const Bitmap& b) {
  const BYTE px[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {100, 100, 100}};  // blue, green, red in memory
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x) std::memcpy(b.Row(y) + 3 * x, px[x % 4], 3);
}
const BYTE kGrayOf[4] = {76, 150, 28, 100};  // (30 r + 59 g + 11 b) / 100

// What the engine's halftoning sends: no gray-scale image, one 1-bit image
// covering the target.
void ExpectOneBitImageOnly(const std::string& s, RECTL target) {
  EXPECT_EQ(Keep(s, {"scrI", "bcrI"}), "");
  const auto images = Images(s);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].x, target.left);
  EXPECT_EQ(images[0].y, target.top);
  EXPECT_EQ(images[0].width, target.right - target.left);
  EXPECT_EQ(images[0].rows, target.bottom - target.top);
}

TEST_F(Blt40Test, FineshadeSendsColourAsGrayInBothModes) {
  struct Case {
    bool rop3;
    const char* start;  // the image start
    const char* table;
    int method;
  };
  const Case cases[] = {
      {true, "1;1;1;0;10;16;8;16;8;0scrI", "2;10bct{I", QV_DST_ROWDIFF},
      // Back in the colour space of percentages, the halftone screen again.
      {false, "1;8;1;11;16;8;0bcrI ecrI 1;45;71htmE", "3;11bct{I", QV_DST_BLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop3);
    Open(c.rop3, true);
    Rec(dc_)->job.fineshadeDensity = 3;  // halftone screen 71
    Rec(dc_)->job.fineshadeBright = 4;   // tone curve 4
    Bitmap src(16, 8, BMF_24BPP);
    FillColours(src);
    const std::vector<BYTE> before = src.Bytes();
    const PVOID bits = src.so->pvBits;
    const std::string s =
        Sent([&] { EXPECT_TRUE(Blt(src.so, nullptr, nullptr, nullptr, RECTL{40, 60, 56, 68}, nullptr, nullptr, 0xCCCC)); });
    EXPECT_EQ(Keep(s, {"htmE", "drE", "bct{I", "X", "Y", "scrI", "bcrI", "ecrI"}),
              std::string("1;45;71htmE 9;600;600drE ") + c.table + " 40X 60Y " + c.start + (c.rop3 ? " ecrI" : ""));
    EXPECT_NE(s.find("\x1d" "8;1ccr{E" "\x00\x00\x28\x1e\x46\x3c\x64\x64", 0), std::string::npos);
    size_t rows = 0;
    const auto levels = GrayLevels(s, c.method, 16, &rows);
    ASSERT_EQ(rows, 8u);
    ASSERT_EQ(levels.size(), 16u * 8u);
    for (size_t i = 0; i < levels.size(); ++i) {
      // The row difference keeps the levels exactly, the block transform
      // within its quantisation.
      const int want = kGrayOf[(i % 16) % 4], got = levels[i];
      if (c.method == QV_DST_ROWDIFF)
        ASSERT_EQ(got, want) << i;
      else
        ASSERT_NEAR(got, want, 48) << i;
    }
    EXPECT_TRUE(Images(s).empty());
    // The caller's bits are back and unchanged.
    EXPECT_EQ(src.so->pvBits, bits);
    EXPECT_EQ(src.Bytes(), before);
    Close();
  }
}

TEST_F(Blt40Test, WithoutFineshadeTheEngineHalftonesToOneBitImages) {
  for (bool rop3 : {true, false}) {
    SCOPED_TRACE(rop3);
    Open(rop3, false);
    Bitmap src(16, 8, BMF_24BPP);
    FillColours(src);
    const std::string s =
        Sent([&] { EXPECT_TRUE(Blt(src.so, nullptr, nullptr, nullptr, RECTL{40, 60, 56, 68}, nullptr, nullptr, 0xCCCC)); });
    ExpectOneBitImageOnly(s, RECTL{40, 60, 56, 68});
    Close();
  }
}

// rendr40's own DrvStretchBlt: with Fineshade a 24-bit source stretched to
// twice its size, upright or mirrored, is one gray-scale image at the
// target whose decoded levels are the source's grays, column for column;
// without Fineshade the engine halftones it into one 1-bit image of the
// target's size. The caller's bits are left as they came.
TEST_F(Blt40Test, StretchGoesOutGrayWithFineshadeAndHalftonedWithout) {
  for (bool fineshade : {true, false})
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::string(fineshade ? "Fineshade" : "engine") + (mirrored ? " mirrored" : ""));
      Open(true, fineshade);
      Bitmap src(16, 8, BMF_24BPP);
      FillColours(src);
      const std::vector<BYTE> before = src.Bytes();
      const PVOID bits = src.so->pvBits;
      RECTL dst = mirrored ? RECTL{72, 60, 40, 76} : RECTL{40, 60, 72, 76}, from{0, 0, 16, 8};
      const std::string s = Sent([&] {
        EXPECT_TRUE(KRT_DDI_FN(drv_, DrvStretchBlt)(so_, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dst,
                                                     &from, nullptr, COLORONCOLOR));
      });
      EXPECT_EQ(src.so->pvBits, bits);
      EXPECT_EQ(src.Bytes(), before);
      EXPECT_EQ(Rec(dc_)->rop.rop4, 0u);
      if (!fineshade) {
        ExpectOneBitImageOnly(s, RECTL{40, 60, 72, 76});
        Close();
        continue;
      }
      EXPECT_TRUE(Images(s).empty());
      // 1;1;1;0;method;gray width;gray height;target width;target height;0
      std::vector<long long> start;
      for (const auto& it : Items(s))
        if (it.kind == krtdecode::Kind::Command && it.name == "scrI")
          for (size_t i = 0; i < it.params.size(); ++i) start.push_back(it.Num(i));
      ASSERT_EQ(start.size(), 10u);
      EXPECT_EQ(start[7], 32);
      EXPECT_EQ(start[8], 16);
      EXPECT_EQ(Keep(s, {"X", "Y"}).substr(0, 7), "40X 60Y");
      const int method = start[4] == 10 ? QV_DST_ROWDIFF : QV_DST_BLOCK;
      const auto gw = static_cast<size_t>(start[5]), gh = static_cast<size_t>(start[6]);
      ASSERT_GT(gw, 0u);
      size_t rows = 0;
      const auto levels = GrayLevels(s, method, gw, &rows);
      ASSERT_EQ(rows, gh);
      ASSERT_EQ(levels.size(), gw * gh);
      for (size_t i = 0; i < levels.size(); ++i) {
        const size_t c = i % gw, at = c * 16 / gw, col = mirrored ? 15 - at : at;
        const int want = kGrayOf[col % 4];
        if (method == QV_DST_ROWDIFF)
          ASSERT_EQ(levels[i], want) << i;
        else
          ASSERT_NEAR(levels[i], want, 48) << i;
      }
      Close();
    }
}

// --- Masks -----------------------------------------------------------------------------------

TEST_F(Blt40Test, MaskSplitLeavesTheMaskAsItCame) {
  struct Case {
    bool rop3;
    ULONG rop4;
    const char* rops;  // the raster operations of the mask images (ROP3 printers)
  };
  const Case cases[] = {
      // Background SRCCOPY where the mask is 0, BLACKNESS where it is 1.
      // The engine writes the combined source back under the operation the
      // dispatcher chose for it (SRCPAINT over the black it read).
      {true, 0xCC00, "3;136wfE 3;238wfE 3;136wfE"},
      {true, 0xFFAA, "3;136wfE 3;238wfE"},
      {false, 0xCC00, ""},
      // 0x00 is no background of the split: one pass, the target black.
      {false, 0x00AA, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rop3 << std::hex << " " << c.rop4);
    Open(c.rop3, false);
    Bitmap mask(16, 4, BMF_1BPP);
    for (LONG y = 0; y < 4; ++y) mask.Row(y)[0] = static_cast<BYTE>(0xF0 >> y);
    const std::vector<BYTE> before = mask.Bytes();
    Bitmap src(16, 4, BMF_1BPP);
    ULONG table[2] = {kBW[0], kBW[1]};
    XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
    BOOL ok = FALSE;
    const LONG surfaces = KrtEngSurfaceCount(), blocks = KrtEngLiveBlocks();
    const std::string s = Sent([&] { ok = Blt(src.so, mask.so, nullptr, &xlo, RECTL{8, 8, 24, 12}, nullptr, nullptr, c.rop4); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(KrtEngSurfaceCount(), surfaces);
    EXPECT_EQ(KrtEngLiveBlocks(), blocks);
    EXPECT_EQ(mask.Bytes(), before);
    if (c.rop3) {
      EXPECT_EQ(Keep(s, {"wfE"}).substr(0, std::strlen(c.rops)), c.rops) << Keep(s, {"wfE"});
    }
    if (c.rop4 == 0x00AA) {
      EXPECT_EQ(Keep(s, {"owE", "dmG", "rG"}), "1owE 1dmG 8;8;23;11;0rG");
    }
    Close();
  }
}

// --- Reading the device surface back -----------------------------------------------------

TEST_F(Blt40Test, TheDeviceReadsBackWhite) {
  Open(true, false);
  Bitmap into(16, 2, BMF_1BPP);
  EXPECT_TRUE(Copy(into.so, so_, nullptr, RECTL{0, 0, 16, 2}, POINTL{30, 40}));
  for (LONG y = 0; y < 2; ++y) {
    EXPECT_EQ(into.Row(y)[0], 0xFF);
    EXPECT_EQ(into.Row(y)[1], 0xFF);
  }
  // Onto anything but the device: refused.
  Bitmap src(16, 2, BMF_1BPP);
  SetLastError(0);
  EXPECT_FALSE(Copy(into.so, src.so, nullptr, RECTL{0, 0, 16, 2}, POINTL{0, 0}));
  EXPECT_EQ(GetLastError(), 87u);
}

// SRCINVERT where the mask is 0 reads the device back black, so that the
// source's own pixels go out where the mask lets them.
TEST_F(Blt40Test, BlackReadBackForAMaskedSourceInvert) {
  Open(true, false);
  Bitmap mask(16, 1, BMF_1BPP);
  mask.Row(0)[0] = 0x00;
  mask.Row(0)[1] = 0xFF;  // left half: the background operation
  Bitmap src(16, 1, BMF_1BPP);
  src.Row(0)[0] = 0x55;
  src.Row(0)[1] = 0x55;
  ULONG table[2] = {kBW[0], kBW[1]};
  XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
  const std::string s =
      Sent([&] { EXPECT_TRUE(Blt(src.so, mask.so, nullptr, &xlo, RECTL{0, 0, 16, 1}, nullptr, nullptr, 0x66AA)); });
  const auto images = Images(s);
  ASSERT_FALSE(images.empty()) << qvtest::Listing(s);
  const Image& im = images.back();
  ASSERT_EQ(im.bits.size(), 2u);
  // Black read back and XOR-ed with the source: the source (black where
  // its bit is 0, so printer bits ~0x55) on the left; black kept on the right.
  EXPECT_EQ(im.bits[0], 0xAA);
  EXPECT_EQ(im.bits[1], 0xFF);
  // Afterwards the device reads back white again.
  Bitmap into(8, 1, BMF_1BPP);
  EXPECT_TRUE(Copy(into.so, so_, nullptr, RECTL{0, 0, 8, 1}, POINTL{0, 0}));
  EXPECT_EQ(into.Row(0)[0], 0xFF);
}

// On a printer with the ROP3 flag each operation, masked or not, prints as
// the screen shows it: the printer model's picture of the whole job has
// black where the operation on colours gives black, over black page and
// white alike.
TEST_F(Blt40Test, EachOperationPrintsAsTheScreenShowsIt) {
  KrtEngWriteReset();
  Open(true, false);
  Bitmap src(32, 8, BMF_1BPP), mask(32, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y) {
    std::memset(src.Row(y), qvtest::kCellSource, 4);
    std::memset(mask.Row(y), qvtest::kCellMask, 4);
  }
  ULONG table[2] = {kBW[0], kBW[1]};
  XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  for (size_t i = 0; i < std::size(qvtest::kRopCells); ++i) {
    const qvtest::RopCell& c = qvtest::kRopCells[i];
    SCOPED_TRACE(testing::Message() << std::hex << c.rop4);
    ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, nullptr, qvtest::CellInk(i), nullptr, black, 0xF0F0));
    POINTL zero{0, 0};
    ASSERT_TRUE(Blt(src.so, c.masked ? mask.so : nullptr, nullptr, &xlo, qvtest::CellTarget(i), &zero,
                    c.brush ? white : black, c.rop4));
  }
  KrtBrushDelete(black);
  KrtBrushDelete(white);
  qvtest::ExpectCellsAsOnScreen(qvtest::OnlyPage(CloseJob()));
}

// A hatch over its gray background under pattern copy: the background is
// painted first, then the lines go out once under 0xA0 and print black
// over it.
TEST_F(Blt40Test, OpaqueHatchPrintsItsLinesOverItsBackground) {
  KrtEngWriteReset();
  Open(true, false);
  BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_HORIZONTAL, 0x000000, 0x808080);
  KrtBrushSetTarget(hatch, so_);
  ASSERT_TRUE(Blt(nullptr, nullptr, nullptr, nullptr, RECTL{20, 20, 180, 180}, nullptr, hatch, 0xF0F0));
  KrtBrushDelete(hatch);
  const std::string job = CloseJob();
  EXPECT_NE(qvtest::Listing(job).find("1;160wfE"), std::string::npos) << qvtest::Listing(job);
  qvtest::ExpectHatchOverGray(qvtest::OnlyPage(job), RECTL{20, 20, 180, 180});
}

// A path filled under each pen mix, with a black and a white brush, prints
// as the screen shows it, over black page and white alike.
TEST_F(Blt40Test, FillsUnderEachMixPrintAsTheScreenShowsThem) {
  KrtEngWriteReset();
  Open(true, false);
  BRUSHOBJ* black = KrtBrushCreateSolid(0);
  BRUSHOBJ* white = KrtBrushCreateSolid(0xFFFFFF);
  POINTL org{0, 0};
  auto fill = [&](RECTL r, BRUSHOBJ* brush, MIX mix) {
    PATHOBJ* ppo = KrtPathCreate();
    const POINTFIX pts[4] = {{r.left * 16, r.top * 16}, {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16},
                             {r.left * 16, r.bottom * 16}};
    KrtPathAddRecord(ppo, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, pts, 4);
    const BOOL ok = KRT_DDI_FN(drv_, DrvFillPath)(so_, ppo, nullptr, brush, &org, mix, FP_ALTERNATEMODE);
    EngDeletePath(ppo);
    return ok;
  };
  const std::vector<qvtest::RopCell> cells = qvtest::MixCells();
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(fill(qvtest::CellInk(i), black, 0x0D0D));
    ASSERT_TRUE(fill(qvtest::CellTarget(i), cells[i].brush ? white : black, qvtest::CellMix(i)));
  }
  KrtBrushDelete(black);
  KrtBrushDelete(white);
  qvtest::ExpectCellsAsOnScreen(qvtest::OnlyPage(CloseJob()), cells);
}

// --- The captured pattern tile -----------------------------------------------------------

TEST_F(Blt40Test, PatternTileIsDownloadedComplemented) {
  struct Case {
    int dpi;
    bool form;
    const char* head;
    LONG n;
  };
  const Case cases[] = {{300, false, "32;160;16;16sp{E", 16}, {600, false, "128;160;32;32sp{E", 32},
                        {600, true, "128;176;32;32sp{E", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " " << c.form);
    Open(true, false, c.dpi);
    ASSERT_EQ(Rec(dc_)->geom.dpiX, static_cast<ULONG>(c.dpi));
    Bitmap tile(c.n, c.n, BMF_1BPP);
    for (LONG y = 0; y < c.n; ++y)
      for (LONG b = 0; b < c.n / 8; ++b) tile.Row(y)[b] = static_cast<BYTE>(y * 7 + b);
    QVPDEV40* rec = Rec(dc_);
    rec->rop.flags |= QV40R_STRETCH_TILE;
    const QVOVLREC savedOvl = rec->ovl;
    if (c.form) {
      rec->ovl.ovlOn = 1;
      rec->ovl.ovlKind = 2;
    }
    ULONG table[2] = {kBW[0], kBW[1]};
    XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
    const std::string s = Sent([&] { EXPECT_TRUE(Copy(so_, tile.so, &xlo, RECTL{0, 0, c.n, c.n}, POINTL{0, 0})); });
    rec->ovl = savedOvl;
    EXPECT_EQ(rec->rop.flags & QV40R_STRETCH_TILE, 0u);
    EXPECT_EQ(rec->ps.selPattern, 160);
    bool seen = false;
    for (const auto& it : Items(s)) {
      if (it.name != "sp{E") continue;
      seen = true;
      EXPECT_EQ(Keep(s, {"sp{E"}), c.head);
      ASSERT_EQ(it.data.size(), static_cast<size_t>(c.n / 8 * c.n));
      for (LONG y = 0; y < c.n; ++y)
        for (LONG b = 0; b < c.n / 8; ++b)
          ASSERT_EQ(it.data[static_cast<size_t>(y * (c.n / 8) + b)], static_cast<BYTE>(~(y * 7 + b)));
    }
    EXPECT_TRUE(seen);
    EXPECT_NE(Keep(s, {"spE"}).find("0;1;"), std::string::npos) << Keep(s, {"spE"});
    Close();
  }
}

// Every hatch tile follows the formulas: row n/2 - 1 across, column 0 down,
// the two diagonals through (r + n/2) and (n/2 - 1 - r), and the crosses.
TEST(HatchTiles, RebuiltFromTheFormulas) {
  for (int n : {16, 32}) {
    const BYTE* tables = n == 16 ? &HatchPattern[0][0] : &HatchPattern32[0][0];
    const int rowBytes = n / 8;
    for (int style = 0; style < 6; ++style) {
      std::vector<BYTE> want(static_cast<size_t>(rowBytes * n), 0);
      auto set = [&](int r, int c) { want[static_cast<size_t>(r * rowBytes + c / 8)] |= static_cast<BYTE>(0x80 >> (c % 8)); };
      for (int r = 0; r < n; ++r) {
        const bool horizontal = style == 0 || style == 4, vertical = style == 1 || style == 4;
        const bool forward = style == 2 || style == 5, backward = style == 3 || style == 5;
        if (horizontal && r == n / 2 - 1)
          for (int c = 0; c < n; ++c) set(r, c);
        if (vertical) set(r, 0);
        if (forward) set(r, (r + n / 2) % n);
        if (backward) set(r, ((n / 2 - 1 - r) % n + n) % n);
      }
      const BYTE* got = tables + style * rowBytes * n;
      EXPECT_EQ(std::vector<BYTE>(got, got + rowBytes * n), want) << n << " style " << style;
    }
  }
}

// A pattern brush that is not an 8 x 8 black-and-white one: on a printer
// with raster operations the engine halftones a tile of it onto the
// device, which downloads it as the user pattern; on one without, the
// brush is drawn over the bounds as an image.
TEST_F(Blt40Test, OtherPatternsAreCapturedOrDrawn) {
  for (bool rop3 : {true, false}) {
    SCOPED_TRACE(rop3);
    Open(rop3, false);
    // A 16 x 16 checkerboard of 4-pixel squares.
    Bitmap pat(16, 16, BMF_1BPP);
    for (LONG y = 0; y < 16; ++y) pat.Row(y)[0] = pat.Row(y)[1] = (y / 4) % 2 ? 0x0F : 0xF0;
    BRUSHOBJ* pb = KrtBrushCreatePattern(pat.so, kBW, 2);
    KrtBrushSetTarget(pb, so_);
    const std::string s =
        Sent([&] { EXPECT_TRUE(Blt(nullptr, nullptr, nullptr, nullptr, RECTL{64, 32, 96, 48}, nullptr, pb, 0xF0F0)); });
    if (rop3) {
      EXPECT_EQ(Keep(s, {"sp{E", "spE", "rG"}), "128;160;32;32sp{E 0;1;160spE 64;32;95;47;0rG");
      for (const auto& it : Items(s)) {
        if (it.name != "sp{E") continue;
        ASSERT_EQ(it.data.size(), 128u);
        // Black squares are the tile's set bits, the pattern repeated.
        for (int r = 0; r < 32; ++r)
          for (int b = 0; b < 4; ++b)
            EXPECT_EQ(it.data[static_cast<size_t>(r * 4 + b)], static_cast<BYTE>(~((r / 4) % 2 ? 0x0F : 0xF0)))
                << r << "," << b;
      }
      EXPECT_EQ(Rec(dc_)->rop.flags & QV40R_STRETCH_TILE, 0u);
    } else {
      EXPECT_EQ(Keep(s, {"sp{E", "rG"}), "");
      const auto images = Images(s);
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].x, 64);
      EXPECT_EQ(images[0].y, 32);
      EXPECT_EQ(images[0].width, 32);
      EXPECT_EQ(images[0].rows, 16);
      // The brush keeps its place on the page: row 0 of the bounds is
      // pattern row 0, black where the pattern's bits are 0.
      EXPECT_EQ(images[0].bits[0], static_cast<BYTE>(~0xF0));
      EXPECT_EQ(images[0].bits[4 * 4], static_cast<BYTE>(~0x0F));
    }
    KrtBrushDelete(pb);
    Close();
  }
}

// --- Copies the engine hands over ---------------------------------------------------------

// A source rectangle wider than the source is cut in width only.
TEST_F(Blt40Test, CopyBeyondTheSourceIsCutInWidthOnly) {
  Open(true, false);
  Bitmap src(12, 6, BMF_8BPP);
  for (LONG y = 0; y < 6; ++y) std::memset(src.Row(y), 0, 12);
  ULONG table[256];
  for (ULONG i = 0; i < 256; ++i) table[i] = i * 0x010101;
  XLATEOBJ xlo{0, XO_TABLE, 0, 0, 256, table};
  const std::string s = Sent([&] { EXPECT_TRUE(Copy(so_, src.so, &xlo, RECTL{100, 100, 116, 106}, POINTL{4, 0})); });
  const auto images = Images(s);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].x, 100);
  EXPECT_EQ(images[0].width, 8);
  EXPECT_EQ(images[0].rows, 6);
}

// --- Failures ------------------------------------------------------------------------------

// Every allocation, lock or stretch that fails makes the call fail with
// nothing left allocated and the caller's mask and source as they came.
TEST_F(Blt40Test, InjectedFailuresLeakNothingAndRestoreTheCaller) {
  struct Road {
    const char* name;
    bool rop3, fineshade;
    ULONG rop4;
    bool masked, colour;
  };
  const Road roads[] = {
      {"gray mode 10", true, true, 0xCCCC, false, true},
      {"gray mode 11", false, true, 0xCCCC, false, true},
      {"masked ROP3", true, false, 0xCC00, true, false},
      {"masked mix", false, false, 0xCC33, true, false},
      {"masked pattern fill", false, false, 0xAAF0, true, false},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    Open(r.rop3, r.fineshade);
    Bitmap mask(16, 4, BMF_1BPP);
    for (LONG y = 0; y < 4; ++y) mask.Row(y)[0] = static_cast<BYTE>(0x3C ^ y);
    Bitmap src(16, 4, r.colour ? BMF_24BPP : BMF_1BPP);
    if (r.colour) FillColours(src);
    ULONG table[2] = {kBW[0], kBW[1]};
    XLATEOBJ xlo{0, XO_TABLE, 0, 0, 2, table};
    XLATEOBJ* px = r.colour ? nullptr : &xlo;
    const auto maskBefore = mask.Bytes(), srcBefore = src.Bytes();
    const PVOID srcBits = src.so->pvBits;
    const LONG blocks = KrtEngLiveBlocks(), surfaces = KrtEngSurfaceCount(), locks = KrtEngDeletedLockedCount();
    BRUSHOBJ* hatch = KrtBrushCreateHatch(HS_CROSS, 0x000000, 0xFFFFFF);
    KrtBrushSetTarget(hatch, so_);
    auto call = [&] {
      return Blt(src.so, r.masked ? mask.so : nullptr, nullptr, px, RECTL{8, 8, 24, 12}, nullptr, hatch, r.rop4);
    };
    struct Kind {
      const char* what;
      void (*arm)(LONG);
    };
    const Kind kinds[] = {{"allocation", KrtGlobalFailAfter}, {"lock", KrtEngFailLockAfter},
                          {"stretch", KrtEngFailStretchAfter}};
    for (const Kind& k : kinds) {
      int failures = 0;
      for (LONG n = 1; n < 40; ++n) {
        k.arm(n);
        const BOOL ok = call();
        k.arm(0);
        EXPECT_EQ(KrtEngLiveBlocks(), blocks) << k.what << " " << n;
        EXPECT_EQ(KrtEngSurfaceCount(), surfaces) << k.what << " " << n;
        EXPECT_EQ(KrtEngDeletedLockedCount(), locks) << k.what << " " << n;
        EXPECT_EQ(mask.Bytes(), maskBefore) << k.what << " " << n;
        EXPECT_EQ(src.so->pvBits, srcBits) << k.what << " " << n;
        EXPECT_EQ(src.Bytes(), srcBefore) << k.what << " " << n;
        EXPECT_EQ(table[0], kBW[0]);
        if (ok) break;
        ++failures;
      }
      // The road makes at least one of each that can fail.
      EXPECT_GT(failures, 0) << k.what;
    }
    EXPECT_TRUE(call());
    KrtBrushDelete(hatch);
    Close();
  }
}

}  // namespace
}  // namespace qv40test
