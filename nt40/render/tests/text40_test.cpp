// rendr40's text output: device-font strings with their selection, pitch and
// four-pass bold, TrueType strings a device font stands in for, glyph
// images through the download cache or as images, clips, opaque and extra
// rectangles, and the cache's cells, classes and eviction. The bytes that
// reach the printer are read back by the stream decoder.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/tests/decode.h"
#include "nt351/render/tests/ropcells.h"
#include "nt40/render/fonts40.h"
#include "nt40/render/tests/fixture40.h"
#include "nt40/render/ttcache40.h"
#include "platform/gdi/brushobj.h"
#include "platform/gdi/clipobj.h"
#include "platform/gdi/ddi_fonts.h"
#include "platform/gdi/ttfont.h"
#include "settings/qvres.h"

namespace qv40test {
namespace {

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A string of glyphs at pitch pixels along the baseline from (x, y), the
// handles given (device codes for a device font); default placement when
// fixed.
struct Str {
  std::vector<GLYPHPOS> pos;
  std::u16string text;
  STROBJ so{};
  Str(const std::vector<HGLYPH>& glyphs, const std::u16string& t, LONG x, LONG y, LONG pitch, bool fixed,
      FLONG dir = SO_HORIZONTAL) {
    for (size_t i = 0; i < glyphs.size(); ++i)
      pos.push_back(GLYPHPOS{glyphs[i], nullptr, POINTL{x + static_cast<LONG>(i) * pitch, y}});
    text = t;
    so.cGlyphs = static_cast<ULONG>(pos.size());
    so.flAccel = (fixed ? SO_FLAG_DEFAULT_PLACEMENT : 0) | dir;
    so.ulCharInc = fixed ? static_cast<ULONG>(pitch) : 0;
    so.rclBkGround = RECTL{x, y - 60, x + pitch * static_cast<LONG>(glyphs.size()), y + 20};
    so.pgp = pos.data();
    so.pwszOrg = reinterpret_cast<LPWSTR>(text.data());
  }
  static std::vector<HGLYPH> Codes(const std::string& s) {
    std::vector<HGLYPH> v;
    for (unsigned char c : s) v.push_back(c);
    return v;
  }
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

QVTTSENTRY Entry(const std::u16string& tt, const std::u16string& dev) {
  QVTTSENTRY e{};
  for (size_t i = 0; i < tt.size() && i < 31; ++i) e.szTTFace[i] = tt[i];
  for (size_t i = 0; i < dev.size() && i < 31; ++i) e.szDevFace[i] = dev[i];
  return e;
}

class Text40Test : public Rendr40Test {
 protected:
  // A vector-mode job on a page of a model-1 printer; the download cache
  // and font substitution as asked.
  void Open(bool cache, bool subst, int dpi = 600, bool rop3 = true) {
    h_ = Printer(1, (" t" + std::to_string(++opened_)).c_str());
    if (subst) {
      const DWORD one = 1;
      QVTTSENTRY e = Entry(u"DejaVu Sans Mono", u"Courier SWC");
      ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"QVNumberTTSTable")), REG_DWORD,
                                reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&one)), 4),
                static_cast<DWORD>(ERROR_SUCCESS));
      ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"QVTTSTable")), REG_BINARY,
                                reinterpret_cast<LPBYTE>(&e), sizeof e),
                static_cast<DWORD>(ERROR_SUCCESS));
    }
    QVDEVMODE40 dm = OurDevmode(h_);
    dm.featureFlags &= ~(QV40F_RASTER | QV40F_TTCACHE);
    if (cache) dm.featureFlags |= QV40F_TTCACHE;
    dm.fontSubst = subst ? 2 : 0;
    dm.dm.dmPrintQuality = static_cast<short>(dpi);
    dc_ = KrtDdiCreateDC(drv_, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, h_);
    ASSERT_NE(dc_, nullptr) << GetLastError();
    pdevs_.push_back(dc_);
    if (!rop3) Rec(dc_)->flags1 &= static_cast<BYTE>(~QV40P1_ROP3);
    ASSERT_TRUE(KrtDdiStartDoc(dc_, u"t", nullptr));
    ASSERT_TRUE(KrtDdiStartPage(dc_));
    so_ = KrtDdiSurface(dc_);
    ASSERT_NE(so_, nullptr);
    const RECTL page{0, 0, static_cast<LONG>(Rec(dc_)->geom.printWidth), static_cast<LONG>(Rec(dc_)->geom.printHeight)};
    page_ = KrtClipCreate(nullptr, 0, &page);
    black_ = KrtBrushCreateSolid(0);
    white_ = KrtBrushCreateSolid(0xFFFFFF);
  }
  void TearDown() override {
    for (FONTOBJ* f : fonts_) KrtDdiFreeFont(f);
    for (STROBJ* s : strs_) KrtEngFreeStrObj(s);
    for (CLIPOBJ* c : clips_) KrtClipDelete(c);
    if (page_) KrtClipDelete(page_);
    if (black_) KrtBrushDelete(black_);
    if (white_) KrtBrushDelete(white_);
    if (dc_) {
      KrtDdiSendPage(dc_);
      KrtDdiEndDoc(dc_);
    }
    Rendr40Test::TearDown();
  }
  // The face of a device font family, 0 when the printer has none.
  ULONG Face(const std::u16string& family) {
    for (ULONG n = 1; n <= KrtDdiDeviceFontCount(dc_); ++n) {
      const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(dc_, n);
      if (ifi && ifi->dpwszFamilyName &&
          family == reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName))
        return n;
    }
    return 0;
  }
  FONTOBJ* Device(ULONG face, LONG em, FLONG sim = 0) {
    FONTOBJ* f = KrtDdiRealizeDeviceFont(dc_, face, em, 0, sim);
    EXPECT_NE(f, nullptr);
    if (f) fonts_.push_back(f);
    return f;
  }
  static FONTOBJ* TrueType(const std::u16string& face, LONG em) {
    LOGFONTW lf{};
    lf.lfHeight = -em;
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    FONTOBJ* f = KrtEngRealizeTrueTypeFont(&lf);
    EXPECT_NE(f, nullptr);
    return f;
  }
  // The engine's own string of a TrueType text at (x, y).
  STROBJ* EngineString(const std::u16string& face, LONG em, const std::u16string& text, LONG x, LONG y,
                       FONTOBJ** pfo) {
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.x = x;
    op.y = y;
    op.text = text;
    op.lf.lfHeight = -em;
    for (size_t i = 0; i < face.size(); ++i) op.lf.lfFaceName[i] = face[i];
    const LONG reach = em * (2 + static_cast<LONG>(text.size()));
    op.rect = RECTL{x - reach, y - reach, x + reach, y + reach};
    STROBJ* s = KrtEngTextStrObj(op, POINTL{0, 0}, pfo);
    EXPECT_NE(s, nullptr);
    if (s) strs_.push_back(s);
    return s;
  }
  CLIPOBJ* Clip(std::vector<RECTL> rects) {
    const RECTL page{0, 0, static_cast<LONG>(Rec(dc_)->geom.printWidth), static_cast<LONG>(Rec(dc_)->geom.printHeight)};
    CLIPOBJ* c = KrtClipCreate(rects.data(), static_cast<ULONG>(rects.size()), &page);
    clips_.push_back(c);
    return c;
  }
  BOOL Text(STROBJ* s, FONTOBJ* f, CLIPOBJ* c = nullptr, RECTL* extra = nullptr, RECTL* opaque = nullptr,
            MIX mix = 0x0D0D) {
    POINTL org{0, 0};
    return KRT_DDI_FN(drv_, DrvTextOut)(so_, s, f, c ? c : page_, extra, opaque, black_, opaque ? white_ : nullptr,
                                        &org, mix);
  }
  // What one call sends, as the decoder lists it.
  std::string Sent(const std::function<void()>& call) { return qvtest::Listing(Bytes(call)); }
  std::string Bytes(const std::function<void()>& call) {
    QVFlushChnl(&Rec(dc_)->chnl);
    KrtEngWriteReset();
    call();
    QVFlushChnl(&Rec(dc_)->chnl);
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string s(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(s.data()), n);
    return s;
  }

  HANDLE h_ = nullptr;
  KRT_DDI_PDEV* dc_ = nullptr;
  SURFOBJ* so_ = nullptr;
  CLIPOBJ* page_ = nullptr;
  BRUSHOBJ* black_ = nullptr;
  BRUSHOBJ* white_ = nullptr;
  std::vector<FONTOBJ*> fonts_;
  std::vector<STROBJ*> strs_;
  std::vector<CLIPOBJ*> clips_;
  int opened_ = 0;
};

TEST_F(Text40Test, DeviceFontStrings) {
  Open(false, false);
  const ULONG courier = Face(u"Courier SWC");
  ASSERT_NE(courier, 0u);
  const QVFONTENTRY40* e = QVFontEntry40(Rec(dc_), courier);
  ASSERT_NE(e, nullptr);
  const std::string select = qvtest::Listing(std::string(reinterpret_cast<const char*>(e->select), e->selectLength));
  FONTOBJ* plain = Device(courier, 50);
  FONTOBJ* bold = Device(courier, 50, FO_SIM_BOLD);
  const BYTE def = FONTOBJ_pifi(plain)->chDefaultChar;
  struct Row {
    const char* what;
    FONTOBJ* font;
    std::vector<HGLYPH> glyphs;
    bool fixed;
    std::string want;
  } rows[] = {
      {"fixed pitch: one pitch command", plain, Str::Codes("AB"), true, "100X 200Y 50;0pP [AB]"},
      {"free placement: each glyph at its position", plain, Str::Codes("AB"), false, "100X 200Y [A] 150X 200Y [B]"},
      {"simulated bold: four passes a glyph", bold, Str::Codes("AB"), true,
       "100X 200Y 50;0pP 1mP [A] 1;0cP -1V [A] 1;0cP 1H [A] 1;0cP 1H -1V [A] "
       "1mP [B] 1;0cP -1V [B] 1;0cP 1H [B] 1;0cP 1H -1V [B]"},
      {"a handle above 255 prints the default character", plain, {0x41, 0x141}, true,
       "100X 200Y 50;0pP [A" + std::string(1, static_cast<char>(def)) + "]"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Str s(r.glyphs, u"AB", 100, 200, 50, r.fixed);
    const std::string got = Sent([&] { EXPECT_TRUE(Text(&s.so, r.font)); });
    EXPECT_NE(got.find(r.want), std::string::npos) << got;
    // The string ends where it stands: no move back to the page's corner.
    EXPECT_EQ(got.find("0X 0Y"), std::string::npos) << got;
  }
  // The first string selected the font; the same font again sends no
  // selection, a forgotten one its command and offset only.
  Str s(Str::Codes("A"), u"A", 100, 200, 50, true);
  EXPECT_EQ(Sent([&] { Text(&s.so, plain); }).find(select), std::string::npos);
  Rec(dc_)->text.curFont = 0;
  EXPECT_NE(Sent([&] { Text(&s.so, plain); }).find(select + " 0;0coP"), std::string::npos);
}

TEST_F(Text40Test, RefusalsAndADeadChannel) {
  Open(false, false);
  const ULONG courier = Face(u"Courier SWC");
  FONTOBJ* f = Device(courier, 50);
  Str s(Str::Codes("A"), u"A", 100, 200, 50, true);
  const ULONG face = f->iFace;
  // A face outside the table, face 0 too, reads no font record.
  for (ULONG bad : {ULONG(0), Rec(dc_)->fontCount + 1}) {
    f->iFace = bad;
    EngSetLastError(0);
    EXPECT_EQ(Bytes([&] { EXPECT_FALSE(Text(&s.so, f)); }), "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  f->iFace = face;
  EXPECT_FALSE(KRT_DDI_FN(drv_, DrvTextOut)(so_, nullptr, f, page_, nullptr, nullptr, black_, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const LONG job = Rec(dc_)->chnl.jobId;
  Rec(dc_)->chnl.jobId = -1;
  EXPECT_EQ(Bytes([&] { EXPECT_TRUE(Text(&s.so, f)); }), "");
  Rec(dc_)->chnl.jobId = job;
}

TEST_F(Text40Test, ClipRectanglesAndRectangles) {
  Open(false, false);
  FONTOBJ* f = Device(Face(u"Courier SWC"), 50);
  Str s(Str::Codes("AB"), u"AB", 100, 200, 50, true);
  // Three rectangles the string's box meets, one it does not.
  CLIPOBJ* three = Clip({{0, 0, 120, 400}, {120, 0, 160, 400}, {160, 0, 400, 400}, {1000, 1000, 1100, 1100}});
  ASSERT_EQ(three->iDComplexity, DC_COMPLEX);
  const std::string got = Sent([&] { EXPECT_TRUE(Text(&s.so, f, three)); });
  EXPECT_EQ(Count(got, "[AB]"), 3u) << got;
  for (const char* c : {"100;140;121;221caE 4;184wfE 100X 200Y 50;0pP [AB]", "120;140;161;221caE 100X 200Y 50;0pP [AB]",
                        "160;140;201;221caE 100X 200Y 50;0pP [AB]"})
    EXPECT_NE(got.find(c), std::string::npos) << c << "\n" << got;

  RECTL opaque{90, 150, 210, 230};
  RECTL extra[2] = {{100, 205, 200, 208}, {0, 0, 0, 0}};
  const std::string simple = Sent([&] { EXPECT_TRUE(Text(&s.so, f, nullptr, extra, &opaque)); });
  EXPECT_NE(simple.find("1dmG 90;150;210;230;0rG"), std::string::npos) << simple;
  EXPECT_NE(simple.find("1dmG 100;205;200;208;0rG"), std::string::npos) << simple;
  const std::string complex = Sent([&] { EXPECT_TRUE(Text(&s.so, f, three, extra, &opaque)); });
  for (const char* c : {"90;150;121;231caE 90;150;209;229;0rG", "120;150;161;231caE 90;150;209;229;0rG",
                        "160;150;211;231caE 90;150;209;229;0rG"})
    EXPECT_NE(complex.find(c), std::string::npos) << c << "\n" << complex;
  EXPECT_EQ(Count(complex, "100;205;199;207;0rG"), 3u) << complex;
  EXPECT_EQ(complex.find("90;150;210;230;0rG"), std::string::npos) << complex;
}

TEST_F(Text40Test, SubstitutedTrueType) {
  Open(false, true);
  FONTOBJ* tt = TrueType(u"DejaVu Sans Mono", 50);
  ASSERT_NE(tt, nullptr);
  FONTOBJ* dev = Device(Face(u"Courier SWC"), 50);
  struct Row {
    const char* what;
    FONTOBJ* font;
    std::u16string text;
    FLONG dir;
    std::string want;
  } rows[] = {
      {"a fixed-pitch substitute takes half the increment", tt, u"AB", SO_HORIZONTAL, "100X 200Y 25;0pP [AB]"},
      {"the device font itself the whole of it", dev, u"AB", SO_HORIZONTAL, "100X 200Y 50;0pP [AB]"},
      {"reversed: half of it backwards", tt, u"AB", SO_HORIZONTAL | SO_REVERSED, "100X 200Y -25;0pP [AB]"},
      {"a character outside the device codes prints as a full stop", tt, u"A\u4E00", SO_HORIZONTAL,
       "100X 200Y 25;0pP [A.]"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Str s(Str::Codes("AB"), r.text, 100, 200, 50, true, r.dir);
    const std::string got = Sent([&] { EXPECT_TRUE(Text(&s.so, r.font)); });
    EXPECT_NE(got.find(r.want), std::string::npos) << got;
    EXPECT_EQ(got.find("db{I"), std::string::npos) << got;
  }
  // Without substitution the same TrueType string goes out as glyph images.
  Rec(dc_)->fontFlags &= ~QV40FF_SUBST;
  Str s(Str::Codes("AB"), u"AB", 100, 200, 50, false);
  FONTOBJ* pfo = nullptr;
  STROBJ* eng = EngineString(u"DejaVu Sans Mono", 50, u"AB", 100, 200, &pfo);
  const std::string images = Sent([&] { EXPECT_TRUE(Text(eng, pfo)); });
  EXPECT_EQ(Count(images, "bi{I"), 2u) << images;
}

// --- The download cache ----------------------------------------------------------------

TEST_F(Text40Test, GlyphsThroughTheCache) {
  Open(true, false);
  PQVPDEV40 p = Rec(dc_);
  ASSERT_NE(p->tt.cells, nullptr);
  EXPECT_EQ(p->tt.cellLimit, 288u);  // 4096 KB at 600 dpi: the lower budget limit
  FONTOBJ* pfo = nullptr;
  STROBJ* s = EngineString(u"DejaVu Sans", 40, u"aba", 300, 300, &pfo);
  const std::string first = Sent([&] { EXPECT_TRUE(Text(s, pfo)); });
  // a into cell 1, b into cell 2, then a drawn from its cell.
  EXPECT_EQ(Count(first, "db{I"), 2u) << first;
  EXPECT_NE(first.find(";1;"), std::string::npos);
  EXPECT_EQ(Count(first, "1dbI"), 2u) << first;
  EXPECT_EQ(Count(first, "2dbI"), 1u) << first;
  EXPECT_EQ(first.find("bi{I"), std::string::npos) << first;
  // The same glyphs again: cells only.
  const std::string again = Sent([&] { EXPECT_TRUE(Text(s, pfo)); });
  EXPECT_EQ(Count(again, "db{I"), 0u) << again;
  EXPECT_EQ(Count(again, "dbI"), 3u) << again;
  EXPECT_EQ(p->tt.usedCells, 2u);

  // Fixed increment: each glyph kept, drawn and stepped on.
  FONTOBJ* mono = nullptr;
  STROBJ* m = EngineString(u"DejaVu Sans Mono", 40, u"xxx", 300, 400, &mono);
  std::vector<GLYPHPOS> g(m->pgp, m->pgp + m->cGlyphs);
  STROBJ fixed = *m;
  fixed.pgp = g.data();
  fixed.flAccel |= SO_FLAG_DEFAULT_PLACEMENT;
  fixed.ulCharInc = 24;
  const std::string stepped = Sent([&] { EXPECT_TRUE(Text(&fixed, mono)); });
  EXPECT_EQ(Count(stepped, "db{I"), 1u) << stepped;  // x once
  EXPECT_EQ(Count(stepped, "3dbI"), 3u) << stepped;
  EXPECT_EQ(Count(stepped, "1;0cP 24H"), 3u) << stepped;
  EXPECT_EQ(Count(stepped, "1mP"), 3u) << stepped;
  EXPECT_EQ(p->tt.usedCells, 3u);
}

// A TrueType string over a transparent background (logic 0xA8) prints on
// white paper the same glyphs as over an opaque one (0xB8), glyph images
// and cells alike, as the printer model reads the job back.
TEST_F(Text40Test, TransparentTrueTypeTextPrintsLikeOpaqueText) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cells" : "images");
    KrtEngWriteReset();
    Open(cache, false);
    for (const auto& [y, mix] : {std::pair<LONG, MIX>{300, 0x0D0D}, std::pair<LONG, MIX>{700, 0x0B0D}}) {
      FONTOBJ* pfo = nullptr;
      STROBJ* s = EngineString(u"DejaVu Sans", 40, u"Hi", 200, y, &pfo);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(Text(s, pfo, nullptr, nullptr, nullptr, mix));
    }
    KrtDdiSendPage(dc_);
    KrtDdiEndDoc(dc_);
    dc_ = nullptr;
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string job(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(job.data()), n);
    qvtest::ExpectTextAlikeBelow(job, RECTL{150, 200, 400, 400}, 400);
  }
}

TEST_F(Text40Test, AGlyphTooLargeForTheBudgetGoesOutAsAnImage) {
  Open(true, false, 300);
  PQVPDEV40 p = Rec(dc_);
  ASSERT_NE(p->tt.cells, nullptr);
  p->tt.budget = 51200;
  // A glyph of more than 51200 bytes, still below a cell's 65535.
  FONTOBJ* pfo = nullptr;
  ULONG s = 0;
  STROBJ* str = nullptr;
  for (LONG em = 500; em <= 1200 && !(s > 51200 && s < 65535); em += 10) {
    str = EngineString(u"DejaVu Sans", em, u"M", 0, 0, &pfo);
    const GLYPHBITS* gb = str->pgp[0].pgdf->pgb;
    s = static_cast<ULONG>((gb->sizlBitmap.cx + 7) / 8) * static_cast<ULONG>(gb->sizlBitmap.cy);
  }
  ASSERT_TRUE(s > 51200 && s < 65535) << s;
  for (ULONG i = 0; i < str->cGlyphs; ++i) str->pgp[i].ptl = POINTL{100, 1500};
  const std::string got = Sent([&] { EXPECT_TRUE(Text(str, pfo)); });
  EXPECT_EQ(got.find("db{I"), std::string::npos) << got.substr(0, 400);
  EXPECT_EQ(Count(got, "bi{I"), 1u);
  EXPECT_EQ(p->tt.usedCells, 0u);
}

// A cache of its own on a channel that keeps what it is sent.
struct Cells {
  std::vector<QVTTCELL40> cells;
  QVTTCACHE40 tt{};
  QVCHNL chnl{};
  BYTE buffer[4096];
  std::string out;
  FONTOBJ fo{};
  static INT Keep(void* ctx, const BYTE* b, DWORD n, DWORD* written) {
    static_cast<Cells*>(ctx)->out.append(reinterpret_cast<const char*>(b), n);
    *written = n;
    return QV_SINK_TAKEN;
  }
  Cells(ULONG limit, ULONG budget) : cells(limit + 2) {
    tt.cells = cells.data();
    tt.cellLimit = limit;
    tt.budget = budget;
    EXPECT_NE(ConfigBlankBank(cells.data(), sizeof(QVTTCELL40), limit + 2, &tt.bank), nullptr);
    const QVCHNLSINK sink{Keep, nullptr, this};
    QVInitChnl(&chnl, buffer, sizeof buffer, &sink);
    chnl.jobId = 1;
    fo.iUniq = 7;
  }
  // Draws glyph h (the cache's way), downloading it when it is not cached;
  // what that sent.
  std::string Draw(HGLYPH h, ULONG bytes = 4) {
    out.clear();
    static BYTE bits[64];
    std::memset(bits, 'Z', sizeof bits);
    if (!QVTTCOutputCachedChar(&chnl, &tt, h, &fo)) QVTTCCacheDrawCharactor(&chnl, &tt, &fo, h, bits, 1, 8, bytes, bytes, FALSE, 3);
    QVFlushChnl(&chnl);
    return qvtest::Listing(out);
  }
};

TEST(TTCells40, CellsEvictionAndClasses) {
  {
    Cells c(2, 100000);
    EXPECT_EQ(c.Draw(0x41), "4;1;8;4;0db{I 1dbI");
    EXPECT_EQ(c.Draw(0x42), "4;2;8;4;0db{I 2dbI");
    // The hit moves a to the front, so b is the one freed, and its cell is
    // the next one taken.
    EXPECT_EQ(c.Draw(0x41), "1dbI");
    EXPECT_EQ(c.Draw(0x43), "0;2;0;0;0db{I 4;2;8;4;0db{I 2dbI");
    EXPECT_EQ(c.tt.usedCells, 2u);
    EXPECT_EQ(c.tt.usedBytes, 8u);
  }
  {
    // The byte budget frees as well: the oldest until the glyph fits.
    Cells c(10, 20);
    c.Draw(0x41, 8);
    c.Draw(0x42, 8);
    EXPECT_EQ(c.Draw(0x43, 8), "0;1;0;0;0db{I 8;1;8;8;0db{I 1dbI");
  }
  {
    // Room is made in the other handles' class first, then in 0x00xx, then
    // in 0x30xx, each from its least recently used end.
    Cells c(2, 100000);
    EXPECT_EQ(c.Draw(0x3041).substr(0, 13), "4;1;8;4;0db{I");
    EXPECT_EQ(c.Draw(0x0041).substr(0, 13), "4;2;8;4;0db{I");
    EXPECT_EQ(c.Draw(0x4E00).substr(0, 13), "0;2;0;0;0db{I");  // 0x0041 before 0x3041
    EXPECT_EQ(c.tt.queueC.head->glyph, 0x4E00u);
    EXPECT_EQ(c.Draw(0x4E01).substr(0, 13), "0;2;0;0;0db{I");  // 0x4E00 before 0x3041
    EXPECT_EQ(c.Draw(0x0042).substr(0, 13), "0;2;0;0;0db{I");  // 0x4E01
    EXPECT_EQ(c.Draw(0x0043).substr(0, 13), "0;2;0;0;0db{I");  // 0x0042
    EXPECT_EQ(c.tt.queueB.head->glyph, 0x3041u);
    EXPECT_EQ(c.tt.queueA.head->glyph, 0x0043u);
  }
}

TEST(TTCells40, CellsTenTenAndTenTwenty) {
  struct Row {
    ULONG limit, cell;
    LONG sent;
  } rows[] = {
      {1010, 1010, 1011}, {1011, 1010, 1012}, {1019, 1010, 1021}, {1020, 1010, 1021},
      {1020, 1020, 1022}, {1500, 1010, 1501}, {1500, 1020, 1502}, {1500, 1009, 1009},
  };
  for (const Row& r : rows) {
    QVTTCACHE40 tt{};
    tt.cellLimit = r.limit;
    EXPECT_EQ(QVChangeCashNo(&tt, r.cell), r.sent) << r.limit << " " << r.cell;
  }
  // End to end: the 1010th glyph of a cache of 1020 cells goes out as 1021,
  // the 1020th as 1022, and the count the page announces covers both.
  Cells c(1020, 1 << 30);
  std::string at1010, at1020;
  for (HGLYPH h = 1; h <= 1020; ++h) {
    const std::string s = c.Draw(0x10000 + h);
    if (h == 1010) at1010 = s;
    if (h == 1020) at1020 = s;
  }
  EXPECT_EQ(at1010, "4;1021;8;4;0db{I 1021dbI");
  EXPECT_EQ(at1020, "4;1022;8;4;0db{I 1022dbI");
}

}  // namespace
}  // namespace qv40test

namespace qv40test {
namespace {

// Barcode fonts through the engine: a JAN-8 typed in two calls, the second
// where the next digit belongs, continues the first: its area is painted
// white through rendr40's colour model (white, then the paint operation)
// before the whole barcode is drawn again; six pixels off it does not.
class Barcode40Test : public Rendr40Test {
 protected:
  void SetUp() override {
    Rendr40Test::SetUp();
    // A state folder of the test's own whose fonts/ holds the barcode
    // fonts, there before the engine first lists the folder.
    const char* root = std::getenv("KRT_ROOT");
    ASSERT_NE(root, nullptr) << "KRT_ROOT is not set: this test needs a state folder of its own to swap";
    saved_ = root;
    dir_ = std::filesystem::path(saved_) / "barcodes40";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "fonts");
    for (const auto& f : std::filesystem::directory_iterator(KRT_BARFONT_DIR))
      if (f.path().extension() == ".ttf") std::filesystem::copy_file(f.path(), dir_ / "fonts" / f.path().filename());
    setenv("KRT_ROOT", dir_.c_str(), 1);
  }
  void TearDown() override {
    Rendr40Test::TearDown();
    if (saved_.empty()) return;
    setenv("KRT_ROOT", saved_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // The bytes of a one-page vector job of two EAN-8 texts, the second gap
  // pixels past where the first's next digit belongs.
  std::string Page(LONG gap) {
    HANDLE h = Printer(1, (" bar" + std::to_string(gap)).c_str());
    QVDEVMODE40 dm = OurDevmode(h);
    dm.featureFlags &= ~QV40F_RASTER;
    dm.fontSubst = 0;
    KRT_DDI_PDEV* dc = KrtDdiCreateDC(drv_, reinterpret_cast<const DEVMODEW*>(&dm), nullptr, h);
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return "";
    pdevs_.push_back(dc);
    EXPECT_TRUE(KrtDdiStartDoc(dc, u"bar", nullptr));
    EXPECT_TRUE(KrtDdiStartPage(dc));
    KrtEngWriteReset();
    LOGFONTW lf{};
    lf.lfHeight = -520;
    const std::u16string face = u"ZARVO EAN-8";
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    const LONG step = 87;  // 172/1024 of the em, the layout's advance
    EXPECT_TRUE(KrtDdiText(dc, 600, 1000, reinterpret_cast<LPCWSTR>(u"4901"), 4, &lf, 0));
    EXPECT_TRUE(KrtDdiText(dc, 600 + 4 * step + gap, 1000, reinterpret_cast<LPCWSTR>(u"234"), 3, &lf, 0));
    QVFlushChnl(&Rec(dc)->chnl);
    const ULONG n = KrtEngWrittenBytes(nullptr, 0);
    std::string s(n, '\0');
    KrtEngWrittenBytes(reinterpret_cast<LPBYTE>(s.data()), n);
    EXPECT_TRUE(KrtDdiSendPage(dc));
    EXPECT_TRUE(KrtDdiEndDoc(dc));
    return qvtest::Listing(s);
  }
  std::string saved_;
  std::filesystem::path dir_;
};

TEST_F(Barcode40Test, AContinuedBarcodeIsPaintedOverFirst) {
  const std::string continued = Page(0);
  EXPECT_EQ(Count(continued, "rG"), 1u) << continued.substr(0, 3000);
  const size_t erase = continued.find("rG");
  ASSERT_NE(erase, std::string::npos);
  EXPECT_NE(continued.rfind("1;240wfE", erase), std::string::npos) << continued.substr(0, 3000);
  // The bars are glyph images, downloaded into cells or sent as images.
  EXPECT_NE(continued.find("dbI", erase), std::string::npos);
  const std::string apart = Page(6);
  EXPECT_EQ(Count(apart, "rG"), 0u);
}

}  // namespace
}  // namespace qv40test
