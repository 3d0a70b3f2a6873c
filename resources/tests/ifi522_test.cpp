// The prebuilt IFIMETRICS (522) of the NT 4.0 set against the authored font
// tables they are made from: every font of a directory has its image, and
// the image carries the values its metrics give at the models' 600 dpi.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gdi/fontobj.h"
#include "resources/nt351/fontdata.h"
#include "resources/res40.h"
#include "settings/nt40/qvmodel40.h"

namespace {

const IFIMETRICS* Ifi(WORD id) {
  const std::vector<BYTE>* img = KrtRes40Image(QV40RES_IFIMETRICS, id);
  if (img == nullptr || img->size() < sizeof(IFIMETRICS)) return nullptr;
  const auto* ifi = reinterpret_cast<const IFIMETRICS*>(img->data());
  return ifi->cjThis == img->size() ? ifi : nullptr;
}

std::u16string Face(const IFIMETRICS* ifi) {
  const auto* w = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
  return std::u16string(w);
}

// Simulations a face group offers, from the fonts the group has.
INT ExpectedSims(const KrtDevFont& of) {
  INT sims = 1 | 2 | 4;  // italic, bold, bold italic
  bool inGroup = false;
  for (const KrtDevFont& f : kKrtDevFonts) {
    const bool same = f.dir == of.dir && std::strcmp(f.face, of.face) == 0;
    if (same) inGroup = true;
    if (!same) {
      if (inGroup) break;
      continue;
    }
    if (f.italic) sims &= ~1;
    if (f.weight >= 500) sims &= f.italic ? ~4 : ~2;
  }
  return sims;
}

TEST(Ifi522, EveryDirectoryFontCarriesTheFieldsOfItsMetrics) {
  for (const KrtDevFont& f : kKrtDevFonts) {
    SCOPED_TRACE(f.id);
    const IFIMETRICS* ifi = Ifi(f.id);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(ifi->fwdUnitsPerEm, f.pixHeight - f.intLeading);
    EXPECT_EQ(ifi->fwdWinAscender, f.ascent);
    EXPECT_EQ(ifi->fwdWinDescender, f.pixHeight - f.ascent);
    EXPECT_EQ(ifi->fwdTypoDescender, -(f.pixHeight - f.ascent));
    EXPECT_EQ(ifi->fwdAveCharWidth, f.avgWidth);
    EXPECT_EQ(ifi->fwdMaxCharInc, f.maxWidth);
    // Pitch in the low bits (1 fixed, 2 variable), the family kept.
    EXPECT_EQ(ifi->jWinPitchAndFamily, ((f.pitchFamily & 1) ? VARIABLE_PITCH : FIXED_PITCH) | (f.pitchFamily & 0xF0));
    EXPECT_EQ(ifi->jWinCharSet, f.charSet);
    EXPECT_EQ(ifi->usWinWeight, f.weight);
    EXPECT_EQ(ifi->chFirstChar, kKrtDevFontFirst);
    EXPECT_EQ(ifi->chLastChar, kKrtDevFontLast);
    EXPECT_EQ(ifi->chDefaultChar, kKrtDevFontFirst + f.defaultChar);
    // The smallest size, 4 points, at the models' 600 dpi.
    EXPECT_EQ(ifi->fwdLowestPPEm, 4 * 600 / 72);
    std::u16string face;
    for (const char* c = f.face; *c; ++c) face += static_cast<char16_t>(static_cast<BYTE>(*c));
    EXPECT_EQ(Face(ifi), face);
    const INT sims = ExpectedSims(f);
    if (sims == 0) {
      EXPECT_EQ(ifi->dpFontSim, 0);
      continue;
    }
    ASSERT_NE(ifi->dpFontSim, 0);
    ASSERT_LE(static_cast<DWORD>(ifi->dpFontSim) + sizeof(FONTSIM), ifi->cjThis);
    const auto* sim = reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim);
    EXPECT_EQ(sim->dpItalic != 0, (sims & 1) != 0);
    EXPECT_EQ(sim->dpBold != 0, (sims & 2) != 0);
    EXPECT_EQ(sim->dpBoldItalic != 0, (sims & 4) != 0);
    if (sim->dpBold) {
      const auto* d = reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(sim) + sim->dpBold);
      EXPECT_EQ(d->usWinWeight, 700);
      EXPECT_TRUE(d->fsSelection & FM_SEL_BOLD);
    }
  }
}

TEST(Ifi522, OnlyDirectoryFontsAndNoVerticalVariants) {
  // No shipped font is double-byte, so no id + 2000 image exists; the older
  // metrics ids are no directory's fonts and have no image either.
  for (const KrtDevFont& f : kKrtDevFonts) EXPECT_EQ(KrtRes40Image(QV40RES_IFIMETRICS, f.id + 2000), nullptr);
  for (const auto& alias : kKrtDevFontAliases) EXPECT_EQ(KrtRes40Image(QV40RES_IFIMETRICS, alias[0]), nullptr);
  // The fonts' own resources travel with the images.
  EXPECT_NE(KrtRes40Image(QV40RES_FONTDIR, 1), nullptr);
  EXPECT_NE(KrtRes40Image(QV40RES_FONTDIR, 513), nullptr);
  EXPECT_NE(KrtRes40Image(QV40RES_FONTMETRICS, kKrtDevFonts[0].id), nullptr);
  EXPECT_NE(KrtRes40Image(QV40RES_CODETABLE, kKrtCodeTables[0].id), nullptr);
}

}  // namespace
