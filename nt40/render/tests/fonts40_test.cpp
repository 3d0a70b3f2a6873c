// rendr40's device fonts: the font table a vector-mode PDEV builds from the
// directories of its model and font cards, the prebuilt IFIMETRICS the
// engine gets for each face, the glyph set, the advance widths and the
// select commands an entry stores.
#include <cstring>
#include <vector>

#include "nt351/render/core/pfmifi.h"
#include "nt40/render/fonts40.h"
#include "nt40/render/tests/fixture40.h"
#include "platform/gdi/ddi_fonts.h"
#include "resources/nt351/fontimage.h"
#include "resources/res40.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvprop40.h"

namespace qv40test {
namespace {

class Fonts40Test : public Rendr40Test {
 protected:
  KRT_DDI_PDEV* Vector(int model) { return EnableVector(model); }
};

LONG RoundUp16(LONG v) { return (v + 15) & ~15; }

std::vector<WORD> DirectoryIds(WORD dir) {
  std::vector<WORD> ids;
  for (const KrtDevFont& f : kKrtDevFonts)
    if (f.dir == dir) ids.push_back(f.id);
  return ids;
}

TEST_F(Fonts40Test, VectorModeNumbersTheFontsAsTheDirectoriesSay) {
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    KRT_DDI_PDEV* p = Vector(model);
    ASSERT_NE(p, nullptr);
    PQVPDEV40 r = Rec(p);
    const std::vector<WORD> ids = DirectoryIds(1);
    ASSERT_EQ(r->fontCount, ids.size());
    EXPECT_EQ(r->residentFontCount, ids.size());
    EXPECT_EQ(r->cardFontCount, 0u);
    for (ULONG n = 1; n <= r->fontCount; ++n) {
      const QVFONTENTRY40& e = r->fonts[n - 1];
      EXPECT_EQ(e.index, n);
      EXPECT_EQ(e.fontId, ids[n - 1]);
      EXPECT_EQ(e.ifiId, e.fontId);
      EXPECT_EQ(e.vertical, 0u);
      // The stored command is the font's own selection command.
      const KrtDevFont* f = nullptr;
      for (const KrtDevFont& g : kKrtDevFonts)
        if (g.id == e.fontId) f = &g;
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(e.selectLength, std::strlen(f->command));
      EXPECT_EQ(std::memcmp(e.select, f->command, e.selectLength), 0);
      EXPECT_EQ(e.codeTableId, f->codeTable);
      // The largest size the metrics allow (999 points) at the model's
      // resolution.
      EXPECT_EQ(e.height, static_cast<ULONG>(999 * kKrtDevFontRes / 72) * r->geom.modelDpiY / kKrtDevFontRes);
    }
    // The engine is told how many.
    ULONG_PTR id = 7;
    auto* ifi = static_cast<IFIMETRICS*>(KRT_DDI_FN(drv_, DrvQueryFont)(p->dhpdev, 0, 1, &id));
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(ifi->fwdWinAscender, kKrtDevFonts[0].ascent);
  }
}

TEST_F(Fonts40Test, FontCardsFollowTheResidentFontsAndAMissingDirectoryFreesTheTable) {
  KRT_DDI_PDEV* p = Vector(1);
  ASSERT_NE(p, nullptr);
  PQVPDEV40 r = Rec(p);
  const ULONG resident = r->fontCount;
  r->fontCardCount = 2;
  r->fontCards[0] = 514;
  r->fontCards[1] = 513;
  ASSERT_EQ(QVLoadIFIMetrics(r, 0), resident + DirectoryIds(514).size() + DirectoryIds(513).size());
  EXPECT_EQ(r->residentFontCount, resident);
  EXPECT_EQ(r->cardFontCount, r->fontCount - resident);
  EXPECT_EQ(r->fonts[resident].fontId, DirectoryIds(514)[0]);
  EXPECT_EQ(r->fonts[resident].index, resident + 1);
  EXPECT_EQ(r->fonts[0].fontId, DirectoryIds(1)[0]);  // the resident fonts kept
  // A card without a directory fails the load and leaves no table (the
  // fixture checks that no block is left).
  r->fontCards[1] = 999;
  EXPECT_EQ(QVLoadIFIMetrics(r, 1), 0u);
  EXPECT_EQ(r->fonts, nullptr);
  EXPECT_EQ(r->fontCount, 0u);
}

// A model table that offers font cards 513 and 514 in three slots (the
// shipped tables offer none), and the device property's font cards stored
// for the printer the way the settings interface stores them.
void OfferFontCards(HMODULE module, WORD model) {
  const std::vector<BYTE>* image = KrtRes40Image(QV40RES_MODEL, model);
  ASSERT_NE(image, nullptr);
  std::vector<BYTE> bytes = *image;
  const size_t at = bytes.size();
  for (WORD w : {WORD(513), WORD(0), WORD(0), WORD(514), WORD(0), WORD(0)}) {
    bytes.push_back(BYTE(w));
    bytes.push_back(BYTE(w >> 8));
  }
  auto* m = reinterpret_cast<QVMODELINFO40*>(bytes.data());
  m->wFontCardSlots = 3;
  m->wFontCardCount = 2;
  m->wFontCardIndex = static_cast<WORD>((at - QV40_MODEL_AREA) / 2);
  ASSERT_TRUE(KrtReplaceResource(module, QV40RES_MODEL, model, bytes.data(), DWORD(bytes.size())));
}

void StoreFontCards(HANDLE h, HMODULE module, ULONG model, const std::vector<WORD>& cards) {
  PQVMODELINFO40 m = QVGetModelInfo40(module, static_cast<INT>(model));
  ASSERT_NE(m, nullptr);
  QVDEVPROPERTY prop{};
  QVLocGetDefProperty(&prop, m);
  QV40Free(m);
  prop.fontCardCount = static_cast<WORD>(cards.size());
  for (size_t i = 0; i < cards.size(); ++i) prop.fontCards[i] = cards[i];
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(QV40_REG_PROPERTY), REG_BINARY, reinterpret_cast<LPBYTE>(&prop),
                            sizeof prop),
            0u);
}

TEST_F(Fonts40Test, VectorModeOfBothModelsWithAndWithoutFontCards) {
  HMODULE module = KrtModuleOf(reinterpret_cast<const void*>(KRT_DDI_FN(drv_, DrvQueryFont)));
  const std::vector<std::vector<WORD>> cardSets = {{}, {514}, {513, 0, 514}};
  for (int model : {1, 2}) {
    OfferFontCards(module, static_cast<WORD>(model));
    for (size_t k = 0; k < cardSets.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << model << " cards " << k);
      HANDLE h = Printer(model, (" c" + std::to_string(k)).c_str());
      StoreFontCards(h, module, static_cast<ULONG>(model), cardSets[k]);
      QVDEVMODE40 dm = OurDevmode(h);
      dm.featureFlags &= ~QV40F_RASTER;
      KRT_DDI_PDEV* p = Enable(h, &dm);
      ASSERT_NE(p, nullptr);
      PQVPDEV40 r = Rec(p);
      std::vector<WORD> want = DirectoryIds(1);
      const size_t resident = want.size();
      for (WORD card : cardSets[k])
        if (card)
          for (WORD id : DirectoryIds(card)) want.push_back(id);
      ASSERT_EQ(r->fontCount, want.size());
      EXPECT_EQ(r->residentFontCount, resident);
      EXPECT_EQ(r->cardFontCount, want.size() - resident);
      for (ULONG n = 1; n <= r->fontCount; ++n) {
        EXPECT_EQ(r->fonts[n - 1].index, n);
        EXPECT_EQ(r->fonts[n - 1].fontId, want[n - 1]) << n;
      }
      // The engine is told how many.
      EXPECT_EQ(p->devinfo.cFonts, want.size());
      EXPECT_NE(KRT_DDI_FN(drv_, DrvQueryFont)(p->dhpdev, 0, r->fontCount, nullptr), nullptr);
    }
  }
  KrtRestoreResources(module);
}

TEST_F(Fonts40Test, AMissingMetricsResourceFailsTheVectorDevice) {
  HMODULE module = KrtModuleOf(reinterpret_cast<const void*>(KRT_DDI_FN(drv_, DrvQueryFont)));
  HANDLE h = Printer(1);
  QVDEVMODE40 dm = OurDevmode(h);
  dm.featureFlags &= ~QV40F_RASTER;
  ASSERT_TRUE(KrtHideResource(module, QV40RES_FONTMETRICS, DirectoryIds(1)[3]));
  SetLastError(0);
  EXPECT_EQ(Enable(h, &dm), nullptr);  // the fixture finds no block left behind
  KrtRestoreResources(module);
  EXPECT_NE(Enable(h, &dm), nullptr);
}

TEST_F(Fonts40Test, QueriesRefuseFacesOutsideTheTable) {
  KRT_DDI_PDEV* p = Vector(1);
  ASSERT_NE(p, nullptr);
  const ULONG count = Rec(p)->fontCount;
  // A font object the engine realised, then named with a face outside.
  FONTOBJ* fo = KrtDdiRealizeDeviceFont(p, 1, 100, 0, 0);
  ASSERT_NE(fo, nullptr);
  for (ULONG face : {ULONG(0), count + 1}) {
    SCOPED_TRACE(face);
    SetLastError(0);
    EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFont)(p->dhpdev, 0, face, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFontTree)(p->dhpdev, 0, face, QFT_GLYPHSET, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    fo->iFace = face;
    GLYPHDATA gd{};
    SetLastError(0);
    EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFontData)(p->dhpdev, fo, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HGLYPH hg = 0x41;
    USHORT w = 0;
    // Each width mode fails with its own value.
    for (ULONG mode : {ULONG(QAW_GETWIDTHS), ULONG(QAW_GETEASYWIDTHS)}) {
      SetLastError(0);
      EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryAdvanceWidths)(p->dhpdev, fo, mode, &hg, &w, 1),
                mode == QAW_GETWIDTHS ? FALSE : -1);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
  fo->iFace = 1;
  KrtDdiFreeFont(fo);
  SetLastError(0);
  EXPECT_EQ(KRT_DDI_FN(drv_, DrvQueryFontTree)(p->dhpdev, 0, 1, QFT_KERNPAIRS, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  // The single-byte set for every face: code 0x80 under U+0080.
  auto* gs = static_cast<FD_GLYPHSET*>(KRT_DDI_FN(drv_, DrvQueryFontTree)(p->dhpdev, 0, count, QFT_GLYPHSET, nullptr));
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->cGlyphsSupported, 224u);
  EXPECT_EQ(gs->cRuns, 18u);
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x80), 0x80u);
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x9E), 0x9Eu);
  EXPECT_EQ(KRT_DDI_FN(drv_, DrvGetGlyphMode)(p->dhpdev, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

TEST_F(Fonts40Test, AdvanceWidthsOfFixedAndProportionalFonts) {
  KRT_DDI_PDEV* p = Vector(1);
  ASSERT_NE(p, nullptr);
  auto widths = KRT_DDI_FN(drv_, DrvQueryAdvanceWidths);
  // Face 1 is Courier (600 units of a 1000-unit em); a 100-pixel em
  // advances 60 pixels per glyph, as rendr351 measures it.
  FONTOBJ* fixed = KrtDdiRealizeDeviceFont(p, 1, 100, 0, 0);
  ASSERT_NE(fixed, nullptr) << GetLastError();
  HGLYPH hg[3] = {0x41, 0x20, 0x300};
  USHORT w[3] = {};
  ASSERT_TRUE(widths(p->dhpdev, fixed, QAW_GETWIDTHS, hg, w, 3));
  for (USHORT v : w) EXPECT_EQ(v, 60 << 4);
  // A count of 0 reads nothing.
  EXPECT_TRUE(widths(p->dhpdev, fixed, QAW_GETWIDTHS, nullptr, nullptr, 0));
  // Other modes fail with 87.
  SetLastError(0);
  EXPECT_FALSE(widths(p->dhpdev, fixed, 2, hg, w, 3));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The same advance from the glyph data, and the 124-byte font extents.
  auto data = KRT_DDI_FN(drv_, DrvQueryFontData);
  GLYPHDATA gd{};
  ASSERT_EQ(data(p->dhpdev, fixed, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), 0);
  EXPECT_EQ(gd.fxD, w[0]);
  EXPECT_EQ(gd.hg, 0x41u);
  EXPECT_EQ(data(p->dhpdev, fixed, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
  FD_DEVICEMETRICS dm{};
  SetLastError(0);
  EXPECT_EQ(data(p->dhpdev, fixed, QFD_MAXEXTENTS, 0, nullptr, &dm, 123), -1);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(data(p->dhpdev, fixed, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), 124);
  EXPECT_EQ(dm.cxMax, 60u);
  EXPECT_EQ(dm.lD, 60);
  EXPECT_FLOAT_EQ(dm.pteBase.x, 1.0f);
  EXPECT_FLOAT_EQ(dm.pteSide.y, -1.0f);
  KrtDdiFreeFont(fixed);
  // A proportional face: each glyph its own width of the table, a code
  // outside the range the default character's.
  ULONG face = 0;
  const KrtDevFont* dutch = nullptr;
  for (ULONG n = 1; n <= Rec(p)->fontCount && dutch == nullptr; ++n)
    for (const KrtDevFont& f : kKrtDevFonts)
      if (f.id == Rec(p)->fonts[n - 1].fontId && (f.pitchFamily & 1)) {
        dutch = &f;
        face = n;
        break;
      }
  ASSERT_NE(dutch, nullptr);
  FONTOBJ* prop = KrtDdiRealizeDeviceFont(p, face, 100, 0, 0);
  ASSERT_NE(prop, nullptr);
  ASSERT_TRUE(widths(p->dhpdev, prop, QAW_GETWIDTHS, hg, w, 3));
  const WORD* row = kKrtDevFontWidths[dutch->widths];
  EXPECT_EQ(w[0], (100 * row[0x41 - 0x20] / 1000) << 4);
  EXPECT_EQ(w[1], (100 * row[0] / 1000) << 4);
  EXPECT_EQ(w[2], (100 * row[dutch->defaultChar] / 1000) << 4);
  ASSERT_EQ(KRT_DDI_FN(drv_, DrvQueryFontData)(p->dhpdev, prop, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), 0);
  EXPECT_EQ(gd.fxD, RoundUp16(100 * row[0x41 - 0x20] * 16 / 1000));
  KrtDdiFreeFont(prop);
}

// Both drivers measure the same fonts alike: for every face of both
// models, at sizes and angles, rendr351's glyph advance is rendr40's, and
// a fixed-pitch face advances that much in rendr40's width query too (at
// sizes whose advance the smallest size does not raise).
TEST_F(Fonts40Test, Rendr351AndRendr40AgreeOnAdvances) {
  KRT_DDI_DRIVER* drv351 = KrtDdiLoadDriver(u"rendr351.dll", DDI_DRIVER_VERSION_351);
  ASSERT_NE(drv351, nullptr) << GetLastError();
  auto data351 = reinterpret_cast<PFN_DrvQueryFontData>(KrtDdiFunction(drv351, INDEX_DrvQueryFontData));
  auto data40 = KRT_DDI_FN(drv_, DrvQueryFontData);
  auto widths40 = KRT_DDI_FN(drv_, DrvQueryAdvanceWidths);
  for (int model : {1, 2}) {
    SCOPED_TRACE(model);
    KRT_DDI_PDEV* p40 = Vector(model);
    ASSERT_NE(p40, nullptr);
    const std::u16string name = model == 1 ? u"ZARVO KRT-4100 Advanced" : u"ZARVO KRT-T2200 Advanced";
    KRT_DDI_PDEV* p351 = KrtDdiEnablePDEV(drv351, nullptr, name.c_str(), Printer(model, " 351"));
    ASSERT_NE(p351, nullptr) << GetLastError();
    ASSERT_EQ(KrtDdiDeviceFontCount(p351), Rec(p40)->fontCount);
    struct {
      LONG em, angle;
    } sizes[] = {{100, 0}, {157, 0}, {250, 900}, {64, 300}};
    for (ULONG face = 1; face <= Rec(p40)->fontCount; ++face) {
      const IFIMETRICS* ifi = KrtDdiDeviceFontMetrics(p351, face);
      ASSERT_NE(ifi, nullptr);
      const bool fixed = (ifi->jWinPitchAndFamily & VARIABLE_PITCH) == 0;
      for (const auto& z : sizes) {
        FONTOBJ* f351 = KrtDdiRealizeDeviceFont(p351, face, z.em, z.angle, 0);
        FONTOBJ* f40 = KrtDdiRealizeDeviceFont(p40, face, z.em, z.angle, 0);
        ASSERT_TRUE(f351 && f40);
        for (HGLYPH hg : {HGLYPH(0x20), HGLYPH(0x41), HGLYPH(0x6D), HGLYPH(0xE9), HGLYPH(0x300)}) {
          GLYPHDATA a{}, b{};
          ASSERT_EQ(data351(p351->dhpdev, f351, QFD_GLYPHANDBITMAP, hg, &a, nullptr, 0), 0);
          ASSERT_EQ(data40(p40->dhpdev, f40, QFD_GLYPHANDBITMAP, hg, &b, nullptr, 0), 0);
          EXPECT_EQ(a.fxD, b.fxD) << face << " " << z.em << " " << hg;
          EXPECT_EQ(a.ptqD.x.HighPart, b.ptqD.x.HighPart) << face << " " << hg;
          EXPECT_EQ(a.ptqD.y.HighPart, b.ptqD.y.HighPart) << face << " " << hg;
          if (fixed && z.angle == 0) {
            USHORT w = 0;
            ASSERT_TRUE(widths40(p40->dhpdev, f40, QAW_GETWIDTHS, &hg, &w, 1));
            EXPECT_EQ(w, a.fxD) << face << " " << z.em;
          }
        }
        KrtDdiFreeFont(f351);
        KrtDdiFreeFont(f40);
      }
    }
    KrtDdiDisablePDEV(p351);
  }
  KrtDdiUnloadDriver(drv351);
}

// The model's directory with a double-byte entry (character-set word
// 0xFFFF, code table 20) first and an entry with a vertical variant (0x00FF)
// second; the driver loaded while the engine runs double-byte.
class DoubleByteFonts40Test : public Fonts40Test {
 protected:
  void SetUp() override {
    KrtEngSetCodePage(0xFFFF, 0);
    Fonts40Test::SetUp();
    module_ = KrtModuleOf(reinterpret_cast<const void*>(KRT_DDI_FN(drv_, DrvQueryFont)));
    ASSERT_NE(module_, nullptr);
    ids_ = DirectoryIds(1);
    ASSERT_GE(ids_.size(), 3u);
    KrtResWriter dir = KrtDevFontDirImage(1);
    const DWORD second = 2 + (dir.bytes[2] | dir.bytes[3] << 8);
    KrtResSetU16(&dir, 2 + QV_FONTDIR_CHARSET_AT, 0xFFFF);
    KrtResSetU16(&dir, second + QV_FONTDIR_CHARSET_AT, 0x00FF);
    Replace(QV40RES_FONTDIR, 1, dir.bytes);
    KrtDevFont first{};
    for (const KrtDevFont& f : kKrtDevFonts)
      if (f.id == ids_[0]) first = f;
    first.codeTable = QV40_DBCS_CODETABLE;
    Replace(QV40RES_FONTMETRICS, ids_[0], KrtDevFontMetricsImage(first).bytes);
    Replace(QV40RES_IFIMETRICS, WORD(ids_[1] + QV40_VERTICAL_IFI), *KrtRes40Image(QV40RES_IFIMETRICS, ids_[1]));
  }
  void TearDown() override {
    if (module_) KrtRestoreResources(module_);
    Fonts40Test::TearDown();
  }
  void Replace(WORD type, WORD id, const std::vector<BYTE>& bytes) {
    ASSERT_TRUE(KrtReplaceResource(module_, type, id, bytes.data(), DWORD(bytes.size())));
  }
  HMODULE module_ = nullptr;
  std::vector<WORD> ids_;
};

TEST_F(DoubleByteFonts40Test, DoubleByteAndVerticalEntriesOfADirectory) {
  struct {
    USHORT codePage;
    bool doubleByte;
  } cases[] = {{0xFFFF, true}, {850, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    KrtEngSetCodePage(c.codePage, 0);
    KRT_DDI_PDEV* p = Vector(1);
    ASSERT_NE(p, nullptr);
    PQVPDEV40 r = Rec(p);
    // The double-byte font (its word's low byte 0xFF gives it a vertical
    // variant too) only on a double-byte system; the second entry and its
    // vertical variant (IFI id + 2000) either way.
    const ULONG dbcs = c.doubleByte ? 2 : 0;
    ASSERT_EQ(r->fontCount, ids_.size() - 1 + dbcs + 1);
    for (ULONG i = 0; i < dbcs; ++i) {
      EXPECT_EQ(r->fonts[i].fontId, ids_[0]);
      EXPECT_EQ(r->fonts[i].vertical, i);
      EXPECT_EQ(r->fonts[i].codeTableId, QV40_DBCS_CODETABLE);
    }
    const QVFONTENTRY40& upright = r->fonts[dbcs];
    const QVFONTENTRY40& vertical = r->fonts[dbcs + 1];
    EXPECT_EQ(upright.fontId, ids_[1]);
    EXPECT_EQ(upright.vertical, 0u);
    EXPECT_EQ(upright.ifiId, ids_[1]);
    EXPECT_EQ(vertical.fontId, ids_[1]);
    EXPECT_EQ(vertical.vertical, 1u);
    EXPECT_EQ(vertical.ifiId, ids_[1] + QV40_VERTICAL_IFI);
    EXPECT_EQ(vertical.index, dbcs + 2);
    EXPECT_EQ(vertical.selectLength, upright.selectLength);
    EXPECT_EQ(r->fonts[dbcs + 2].fontId, ids_[2]);
    EXPECT_NE(KRT_DDI_FN(drv_, DrvQueryFont)(p->dhpdev, 0, dbcs + 2, nullptr), nullptr);
    // The double-byte face gets the double-byte glyph set, every other face
    // the single-byte one.
    auto tree = KRT_DDI_FN(drv_, DrvQueryFontTree);
    auto* ansi = static_cast<FD_GLYPHSET*>(tree(p->dhpdev, 0, dbcs + 1, QFT_GLYPHSET, nullptr));
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(KrtGlyphSetLookup(ansi, 0x3042), HGLYPH_INVALID);
    if (c.doubleByte) {
      auto* sj = static_cast<FD_GLYPHSET*>(tree(p->dhpdev, 0, 1, QFT_GLYPHSET, nullptr));
      ASSERT_NE(sj, nullptr);
      EXPECT_NE(sj, ansi);
      EXPECT_EQ(KrtGlyphSetLookup(sj, 0x3042), 0xA082u);
      EXPECT_EQ(KrtGlyphSetLookup(sj, u'A'), 0x41u);
    }
    Forget(p);
    KrtDdiDisablePDEV(p);
  }
}

TEST_F(DoubleByteFonts40Test, DoubleByteFontsAdvanceFullAndHalfCells) {
  KrtEngSetCodePage(0xFFFF, 0);
  KRT_DDI_PDEV* p = Vector(1);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Rec(p)->fonts[0].codeTableId, QV40_DBCS_CODETABLE);
  const auto* ifi = static_cast<const IFIMETRICS*>(KRT_DDI_FN(drv_, DrvQueryFont)(p->dhpdev, 0, 1, nullptr));
  ASSERT_NE(ifi, nullptr);
  // A 150-pixel em of a 1000-unit font whose widest cell is 600 units: a
  // full-width cell of 90 pixels, a half-width one of 44 (half, in even
  // pixels); proportional widths do not apply.
  ASSERT_EQ(ifi->fwdUnitsPerEm, 1000);
  ASSERT_EQ(ifi->fwdMaxCharInc, 600);
  struct {
    LONG angle;
    LONG dx, dy;  // the advance's direction
  } angles[] = {{0, 1, 0}, {900, 0, -1}};
  for (const auto& a : angles) {
    SCOPED_TRACE(a.angle);
    FONTOBJ* f = KrtDdiRealizeDeviceFont(p, 1, 150, a.angle, 0);
    ASSERT_NE(f, nullptr);
    HGLYPH hg[3] = {0xA082, 0x41, 0x4581};
    const LONG px[3] = {90, 44, 90};
    USHORT w[3] = {};
    for (ULONG mode : {ULONG(QAW_GETWIDTHS), ULONG(QAW_GETEASYWIDTHS)}) {
      ASSERT_TRUE(KRT_DDI_FN(drv_, DrvQueryAdvanceWidths)(p->dhpdev, f, mode, hg, w, 3));
      for (int i = 0; i < 3; ++i) EXPECT_EQ(w[i], px[i] << 4) << i;
    }
    for (int i = 0; i < 3; ++i) {
      GLYPHDATA gd{};
      ASSERT_EQ(KRT_DDI_FN(drv_, DrvQueryFontData)(p->dhpdev, f, QFD_GLYPHANDBITMAP, hg[i], &gd, nullptr, 0), 0);
      EXPECT_EQ(gd.fxD, px[i] << 4) << i;
      EXPECT_EQ(gd.ptqD.x.HighPart, a.dx * (px[i] << 4)) << i;
      EXPECT_EQ(gd.ptqD.y.HighPart, a.dy * (px[i] << 4)) << i;
    }
    KrtDdiFreeFont(f);
  }
  // The ink reaches the font's ascender and descender, or splits the em
  // 1024 to 144 when the PDEV asks for the fixed baseline.
  FONTOBJ* f = KrtDdiRealizeDeviceFont(p, 1, 1168, 0, 0);
  ASSERT_NE(f, nullptr);
  GLYPHDATA gd{};
  Rec(p)->fontFlags &= ~QV40FF_BASELINE;
  ASSERT_EQ(KRT_DDI_FN(drv_, DrvQueryFontData)(p->dhpdev, f, QFD_GLYPHANDBITMAP, 0xA082, &gd, nullptr, 0), 0);
  EXPECT_NEAR(gd.fxInkTop / 16.0, 1168.0 * ifi->fwdWinAscender / 1000, 1.0);
  Rec(p)->fontFlags |= QV40FF_BASELINE;
  ASSERT_EQ(KRT_DDI_FN(drv_, DrvQueryFontData)(p->dhpdev, f, QFD_GLYPHANDBITMAP, 0xA082, &gd, nullptr, 0), 0);
  EXPECT_NEAR(gd.fxInkTop / 16.0, 1024, 1.0);
  EXPECT_NEAR(gd.fxInkBottom / 16.0, -144, 1.0);
  KrtDdiFreeFont(f);
}

TEST(Fonts40, SelectCommandsAreStoredUpTo100BytesWithTheLengthStored) {
  // A metrics resource with a select command of 120 bytes, claimed longer
  // than the resource holds in the second case.
  KrtDevFont f = kKrtDevFonts[0];
  std::string cmd(120, 'x');
  f.command = cmd.c_str();
  KrtResWriter w = KrtDevFontMetricsImage(f);
  QVFONTENTRY40 e{};
  QVPFMtoIFI(&e, 600, 600, w.bytes.data(), static_cast<DWORD>(w.bytes.size()));
  EXPECT_EQ(e.selectLength, QV40_SELECT_MAX);
  EXPECT_EQ(std::memcmp(e.select, cmd.data(), QV40_SELECT_MAX), 0);
  // Truncated before the command ends: what is there, no more.
  const std::string small(10, 'y');
  f.command = small.c_str();
  w = KrtDevFontMetricsImage(f);
  const size_t cut = w.bytes.size() - 6;  // 4 of the 10 bytes kept (+ 2 of alignment padding)
  QVFONTENTRY40 t{};
  QVPFMtoIFI(&t, 600, 600, w.bytes.data(), static_cast<DWORD>(cut));
  EXPECT_LT(t.selectLength, 10);
  // Too short to hold the extension: nothing filled.
  QVFONTENTRY40 z{};
  QVPFMtoIFI(&z, 600, 600, w.bytes.data(), 60);
  EXPECT_EQ(z.selectLength, 0);
  EXPECT_EQ(z.height, 0u);
}

}  // namespace
}  // namespace qv40test
