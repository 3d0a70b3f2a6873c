// Device fonts: the shared glyph set, the font table of a device record with
// its font cards, the IFIMETRICS made from each metrics resource (and the
// damaged resources that must not make one), and the authored font data.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "nt351/render/fonts.h"
#include "nt351/render/tests/fixture.h"
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

using qvtest::Device;
using qvtest::Printer;

// The offset counts bytes from the start of the IFIMETRICS, not from its own field, and the string
// is read up to its terminating null character.
std::u16string Name(const IFIMETRICS* ifi, PTRDIFF32 at) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + at);
}

// A missing resource gives a shared empty vector instead of a null pointer, so callers can hold
// the result by reference and test it with empty(). The static vector must outlive the call
// because a reference to it is returned.
const std::vector<BYTE>& Image(WORD type, WORD id) {
  static const std::vector<BYTE> none;
  const std::vector<BYTE>* img = KrtRes351Image(type, id);
  return img ? *img : none;
}

// Reads low byte first, so the bytes 34 12 give 0x1234. The index is not checked: a caller must
// know that at + 1 lies inside the vector, which is why the tests assert a size or a non-empty
// image before they read.
WORD U16(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b[at] | b[at + 1] << 8); }
DWORD U32(const std::vector<BYTE>& b, size_t at) { return U16(b, at) | static_cast<DWORD>(U16(b, at + 2)) << 16; }
void Put16(std::vector<BYTE>* b, size_t at, WORD v) {
  (*b)[at] = static_cast<BYTE>(v);
  (*b)[at + 1] = static_cast<BYTE>(v >> 8);
}
// Stores the low word first, the order U32 reads back. Like Put16 it overwrites bytes in place and
// cannot grow the vector.
void Put32(std::vector<BYTE>* b, size_t at, DWORD v) {
  Put16(b, at, static_cast<WORD>(v));
  Put16(b, at + 2, static_cast<WORD>(v >> 16));
}

// Font number of the first font of a face, or 0.
ULONG FaceNumber(PQVPDEV351 pdev, const char16_t* face) {
  // Font numbers start at 1 while the records start at index 0, hence n - 1 throughout these
  // tests. That leaves 0 free to mean that no font has the face.
  for (LONG n = 1; n <= pdev->cDevFonts; ++n) {
    const IFIMETRICS* ifi = pdev->pFontRec[n - 1].pIFI;
    if (ifi && Name(ifi, ifi->dpwszFaceName) == face) return static_cast<ULONG>(n);
  }
  return 0;
}

// Gives each test a fresh printer and device, with the model's own fonts loaded when the device is
// made. The tests then reach the font table through pdev, which belongs to dev and is gone once
// TearDown has deleted it.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    dm = qvtest::DefaultDevmode(1, printer.h);
    dev = new Device(printer, 1, &dm);
    // ASSERT ends SetUp here, and a fatal failure in SetUp keeps the test body from running, so
    // the bodies can use pdev without a check.
    ASSERT_NE(dev->pdev, nullptr) << GetLastError();
    pdev = dev->pdev;
  }
  void TearDown() override { delete dev; }
  // Sets the job's font cards and loads again, returning what the loader returns: the total number
  // of fonts, or 0 on failure. The count is stored as given even if it exceeds QV_MAX_FONT_CARDS,
  // but only as many ids as the array holds are copied.
  INT Reload(std::vector<DWORD> cards) {
    pdev->job.fontCardCount = static_cast<LONG>(cards.size());
    for (size_t i = 0; i < cards.size() && i < QV_MAX_FONT_CARDS; ++i) pdev->job.fontCards[i] = cards[i];
    return QVLocLoadIFIMetrics(pdev, 0);
  }
  // The printer is a member while the device is deleted in TearDown, so the printer's handle
  // outlasts the device that was opened with it.
  Printer printer{1, " fonts"};
  QVDEVMODE351 dm{};
  Device* dev = nullptr;
  PQVPDEV351 pdev = nullptr;
};

TEST(GlyphSet, CoversTheCodeTableInEighteenRuns) {
  QVLocInitGlyphSet();
  // The set exists only between this call and QVLocFreeGlyphSet; the last lines of the test check
  // that a null pointer is returned after the free.
  ASSERT_TRUE(QVLocCreateGlyphSet());
  const FD_GLYPHSET* gs = QVLocReturnGlyphSet(nullptr, 1);
  ASSERT_NE(gs, nullptr);
  // The size covers the 16-byte header and 18 runs of 8 bytes, 16 + 144 = 160. The handles that
  // follow are not counted in it.
  EXPECT_EQ(gs->cjThis, 160u);
  EXPECT_EQ(gs->flAccel, 0u);
  EXPECT_EQ(gs->cGlyphsSupported, 224u);
  ASSERT_EQ(gs->cRuns, 18u);
  const struct {
    WCHAR low;
    USHORT count;
  } runs[18] = {{0x20, 98}, {0x8D, 4}, {0x9D, 2}, {0xA0, 96}, {0x152, 2}, {0x160, 2},
                {0x178, 1}, {0x192, 1}, {0x2C6, 1}, {0x2DC, 1}, {0x2013, 2}, {0x2018, 3},
                {0x201C, 3}, {0x2020, 3}, {0x2026, 1}, {0x2030, 1}, {0x2039, 2}, {0x2122, 1}};
  // The first handle array starts right behind the runs. Each handle takes 4 bytes, so the 98
  // handles of the first run put the second array at 160 + 392 = 552.
  ULONG expectAt = 160;
  for (ULONG i = 0; i < 18; ++i) {
    EXPECT_EQ(gs->awcrun[i].wcLow, runs[i].low) << i;
    EXPECT_EQ(gs->awcrun[i].cGlyphs, runs[i].count) << i;
    EXPECT_EQ(gs->awcrun[i].dpHandles, expectAt) << i;  // handles follow the runs, in run order
    expectAt += 4 * runs[i].count;
  }
  // The first run spans 0x20 to 0x81, so 0x80 is found there under its own value.
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x0080), 0x80u);
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x20AC), HGLYPH_INVALID);
  // 0x82 falls in the gap between the first run, which ends at 0x81, and the second, which starts
  // at 0x8D. Device code 0x82 is reached through U+201A instead, the last of the three characters
  // that start at U+2018.
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x0082), HGLYPH_INVALID);
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x201A), 0x82u);
  EXPECT_EQ(KrtGlyphSetLookup(gs, 0x0178), 0x9Fu);
  // Every code of the table is found under its character.
  for (const QVCODEENTRY& e : QvCode) EXPECT_EQ(KrtGlyphSetLookup(gs, e.unicode), e.code) << int(e.code);
  EXPECT_EQ(QvCode[0].code, 0x20);
  EXPECT_EQ(QvCode[223].code, 0xFF);
  // The second argument does not select among sets: another value gives the same pointer.
  EXPECT_EQ(QVLocReturnGlyphSet(nullptr, 7), gs);
  QVLocFreeGlyphSet();
  EXPECT_EQ(QVLocReturnGlyphSet(nullptr, 1), nullptr);
  QVLocFreeGlyphSet();  // nothing left to free
}

TEST_F(Fonts, ModelFontsThenFontCardsAreNumberedInTurn) {
  EXPECT_EQ(pdev->cDevFonts, 49);
  EXPECT_EQ(pdev->cBuiltinFonts, 49);
  EXPECT_EQ(pdev->cCardFonts, 0);
  EXPECT_EQ(dev->devinfo.cFonts, 0u);
  std::vector<const IFIMETRICS*> builtin;
  // The metrics ids run in step with the font numbers, from 41 for font 1 to 89 for font 49. The
  // pointers are kept so that later reloads can be checked against them.
  for (LONG n = 1; n <= 49; ++n) {
    ASSERT_EQ(pdev->pFontRec[n - 1].number, n);
    ASSERT_NE(pdev->pFontRec[n - 1].pIFI, nullptr) << n;
    EXPECT_EQ(pdev->pFontRec[n - 1].metricsId, 40 + n);
    builtin.push_back(pdev->pFontRec[n - 1].pIFI);
  }
  // Card 513 adds 13 fonts to the 49 built-in ones, so its first font is number 50, at index 49.
  EXPECT_EQ(Reload({513}), 62);
  EXPECT_EQ(pdev->cCardFonts, 13);
  EXPECT_EQ(FaceNumber(pdev, u"Courier"), 50u);
  EXPECT_EQ(pdev->pFontRec[49].metricsId, 101);
  // The cards are numbered in list order: 49 + 13 + 22 = 84 fonts, with the first font of card 514
  // at 49 + 13 + 1 = 63.
  EXPECT_EQ(Reload({513, 514}), 84);
  EXPECT_EQ(FaceNumber(pdev, u"ZARVO Roman P"), 63u);
  EXPECT_EQ(pdev->pFontRec[83].metricsId, 135);
  // A changed card list keeps the built-in fonts and renumbers the cards.
  EXPECT_EQ(Reload({514}), 71);
  EXPECT_EQ(FaceNumber(pdev, u"ZARVO Roman P"), 50u);
  EXPECT_EQ(FaceNumber(pdev, u"Courier"), 0u);
  // With 49 + 22 = 71 fonts, index 71 is the first slot past the end. It held font 72 in the load
  // before, so a number of 0 shows that the slot was cleared and not just left out of the count.
  EXPECT_EQ(pdev->pFontRec[71].number, 0);  // the old card fonts are gone
  // The pointers themselves are compared, not the contents: a reload must not rebuild the built-in
  // metrics, or pointers taken earlier would go stale.
  for (LONG n = 1; n <= 49; ++n) EXPECT_EQ(pdev->pFontRec[n - 1].pIFI, builtin[n - 1]) << n;
  // Only five cards count.
  pdev->job.fontCardCount = 6;
  // The even positions hold 513 and the odd ones 514. Five cards are therefore three of 513 and
  // two of 514, which makes 49 + 39 + 44 = 132 fonts; a card listed twice adds its fonts twice.
  for (int i = 0; i < QV_MAX_FONT_CARDS; ++i) pdev->job.fontCards[i] = i % 2 ? 514 : 513;
  EXPECT_EQ(QVLocLoadIFIMetrics(pdev, 0), 49 + 3 * 13 + 2 * 22);
  // Freeing the card fonts leaves the model's.
  QVLocFreeIFIMetrics(pdev, 0);
  EXPECT_EQ(pdev->cDevFonts, 49);
  EXPECT_EQ(pdev->pFontRec[0].pIFI, builtin[0]);
  // A card without a directory fails the load.
  EXPECT_EQ(Reload({600}), 0);
}

TEST(FontTable, RasterModeLoadsNoFonts) {
  Printer printer(1, " rf");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  // The mode has to be set before the device is made, since the fonts are loaded while it is being
  // made.
  dm.dwGraphicsMode = 1;
  Device dev(printer, 1, &dm);
  ASSERT_NE(dev.pdev, nullptr);
  EXPECT_EQ(dev.pdev->cDevFonts, 0);
  // Cleared first so that the error code checked below can only come from the query. Font number 1
  // is out of range here because the device has no fonts.
  SetLastError(0);
  EXPECT_EQ(DrvQueryFont(reinterpret_cast<DHPDEV>(dev.pdev), 0, 1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Fonts, CourierSwcHasItsNamesAndNoSimulations) {
  ULONG n = FaceNumber(pdev, u"Courier SWC");
  ASSERT_EQ(n, 1u);
  const IFIMETRICS* ifi = pdev->pFontRec[0].pIFI;
  EXPECT_EQ(ifi->cjThis, 252u);  // 184 + 24 + 42, rounded up to 4
  EXPECT_EQ(ifi->cjIfiExtra, 0u);
  // The family, style and face names share one string, so all three offsets are equal. It takes 12
  // characters with its end, 24 bytes, and the unique name of 21 characters follows it with 42
  // bytes.
  EXPECT_EQ(ifi->dpwszFamilyName, 184);
  EXPECT_EQ(ifi->dpwszStyleName, 184);
  EXPECT_EQ(ifi->dpwszFaceName, 184);
  EXPECT_EQ(Name(ifi, 184), u"Courier SWC");
  EXPECT_EQ(ifi->dpwszUniqueName, 184 + 24);
  EXPECT_EQ(Name(ifi, ifi->dpwszUniqueName), u"VX/Sheet Courier SWC");
  // An offset of 0 means that there is no simulation block; this face has all four styles as real
  // fonts.
  EXPECT_EQ(ifi->dpFontSim, 0);
  EXPECT_EQ(ifi->flInfo, 0x483838u);
  EXPECT_EQ(ifi->jWinPitchAndFamily, FIXED_PITCH | 0x30);
  // A fixed-pitch font carries no width table, and its record says so with a null pointer.
  EXPECT_EQ(pdev->pFontRec[0].pWidths, nullptr);
  // The command is a counted byte string, so the length is passed and no terminating null is
  // assumed.
  const std::string cmd(reinterpret_cast<const char*>(pdev->pFontRec[0].cmd), pdev->pFontRec[0].cmdLength);
  // The literals are split after each \x1D because a hex escape takes in all the hex digits that
  // follow it; written together, the 80 would become part of the escape.
  EXPECT_EQ(cmd, "\x1D" "80;0ssF\x1D" "0spF\x1D" "2tfF\x1D" "0stF\x1D" "0weF");
  EXPECT_EQ(pdev->pFontRec[0].codeTableId, 0);
}

TEST_F(Fonts, SimulationsFollowTheStylesAFaceLacks) {
  // This face has a single font, so bold, italic and bold italic all have to be simulated.
  const IFIMETRICS* script = pdev->pFontRec[FaceNumber(pdev, u"ZARVO Script") - 1].pIFI;
  ASSERT_NE(script, nullptr);
  ASSERT_NE(script->dpFontSim, 0);
  EXPECT_EQ(script->dpFontSim % 4, 0);
  // The block closes the metrics: a FONTSIM of three 4-byte offsets, 12 bytes, then three FONTDIFF
  // of 20 bytes each.
  EXPECT_EQ(script->cjThis, static_cast<ULONG>(script->dpFontSim) + 12 + 60);
  const BYTE* base = reinterpret_cast<const BYTE*>(script) + script->dpFontSim;
  const auto* sim = reinterpret_cast<const FONTSIM*>(base);
  // These offsets count from the FONTSIM and not from the IFIMETRICS. The differences lie back to
  // back at 12, 12 + 20 = 32 and 32 + 20 = 52.
  EXPECT_EQ(sim->dpBold, 12);
  EXPECT_EQ(sim->dpItalic, 32);
  EXPECT_EQ(sim->dpBoldItalic, 52);
  const auto* bold = reinterpret_cast<const FONTDIFF*>(base + 12);
  const auto* italic = reinterpret_cast<const FONTDIFF*>(base + 32);
  const auto* both = reinterpret_cast<const FONTDIFF*>(base + 52);
  EXPECT_EQ(bold->jReserved1 | bold->jReserved2 | bold->jReserved3, 0);
  EXPECT_EQ(bold->bWeight, PAN_WEIGHT_BOLD);
  EXPECT_EQ(bold->usWinWeight, 700);
  // A simulation adds its style bits to those of the real font and keeps the others. Its widths
  // stay those of the real font as well.
  EXPECT_EQ(bold->fsSelection, script->fsSelection | FM_SEL_BOLD);
  EXPECT_EQ(bold->fwdAveCharWidth, script->fwdAveCharWidth);
  EXPECT_EQ(bold->fwdMaxCharInc, script->fwdMaxCharInc);
  EXPECT_EQ(bold->ptlCaret.x, 0);
  EXPECT_EQ(bold->ptlCaret.y, 1);
  EXPECT_EQ(italic->bWeight, script->panose.bWeight);
  EXPECT_EQ(italic->usWinWeight, script->usWinWeight);
  EXPECT_EQ(italic->fsSelection, script->fsSelection | FM_SEL_ITALIC);
  // The caret leans 2493 to the right for every 10000 up, a slant of about 14 degrees. The
  // simulated bold keeps the upright 0, 1.
  EXPECT_EQ(italic->ptlCaret.x, 2493);
  EXPECT_EQ(italic->ptlCaret.y, 10000);
  EXPECT_EQ(both->bWeight, PAN_WEIGHT_BOLD);
  EXPECT_EQ(both->usWinWeight, 700);
  EXPECT_EQ(both->fsSelection, script->fsSelection | FM_SEL_BOLD | FM_SEL_ITALIC);
  EXPECT_EQ(both->ptlCaret.x, 2493);

  // Three-style faces offer only bold italic, on each of their fonts.
  for (const char16_t* face : {u"Incised 901 SWC", u"Letter Gothic SWC"}) {
    ULONG first = FaceNumber(pdev, face);
    ASSERT_NE(first, 0u);
    for (ULONG n = first; n < first + 3; ++n) {
      const IFIMETRICS* ifi = pdev->pFontRec[n - 1].pIFI;
      ASSERT_EQ(Name(ifi, ifi->dpwszFaceName), face);
      const auto* s = reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim);
      // Must hold before s is read: with an offset of 0, s would point at the start of the
      // IFIMETRICS itself.
      ASSERT_NE(ifi->dpFontSim, 0);
      // A zero offset marks a style that is not offered. The one difference that remains moves up
      // to 12, right behind the FONTSIM, so the block is 12 + 20 = 32 bytes.
      EXPECT_EQ(s->dpBold, 0);
      EXPECT_EQ(s->dpItalic, 0);
      EXPECT_EQ(s->dpBoldItalic, 12);
      EXPECT_EQ(ifi->cjThis, static_cast<ULONG>(ifi->dpFontSim) + 32);
    }
  }
}

// Every field of the table, recomputed from the resource bytes.
void ExpectFields(PQVPDEV351 pdev, ULONG n) {
  const IFIMETRICS* ifi = pdev->pFontRec[n - 1].pIFI;
  ASSERT_NE(ifi, nullptr);
  const std::vector<BYTE>& R = Image(QVRES_FONTMETRICS, pdev->pFontRec[n - 1].metricsId);
  ASSERT_FALSE(R.empty());
  const bool variable = R[26] & 1;
  // The extension follows the 58-byte header, and in a proportional font also the width table.
  // That table has one word more than there are codes: for 0x20 to 0xFF it is 0xFF - 0x20 + 2 =
  // 225 words, so E is 58 + 450 = 508.
  const size_t E = 58 + (variable ? 2 * (R[33] - R[32] + 2) : 0);
  const size_t etm = U32(R, E + 4);
  const LONG ascent = U16(R, 8), il = U16(R, 10), el = U16(R, 12), weight = U16(R, 18);
  const LONG pix = U16(R, 24), avg = U16(R, 28), mx = U16(R, 30), vres = U16(R, 4);
  const LONG Y = pdev->page.yRes >> pdev->page.resShift;
  EXPECT_EQ(ifi->jWinCharSet, R[20]);
  EXPECT_EQ(ifi->jWinPitchAndFamily, (variable ? 2 : 1) | (R[26] & 0xF0));
  EXPECT_EQ(ifi->flInfo, variable ? 0x82838u : 0x483838u);
  EXPECT_EQ(ifi->usWinWeight, weight);
  EXPECT_EQ(ifi->fsSelection, (weight >= 700 ? 0x20 : 0) | (R[14] ? 1 : 0));
  EXPECT_EQ(ifi->fsType, 2);
  EXPECT_EQ(ifi->fwdUnitsPerEm, U16(R, etm + 12) - il);
  // The smallest size is stored at the resource's own vertical resolution and is scaled to the
  // device's. The product is formed before the division, so only the final result is truncated.
  EXPECT_EQ(ifi->fwdLowestPPEm, U16(R, etm + 8) * Y / vres);
  EXPECT_EQ(ifi->fwdWinAscender, ascent);
  EXPECT_EQ(ifi->fwdWinDescender, pix - ascent);
  EXPECT_EQ(ifi->fwdMacAscender, ascent);
  EXPECT_EQ(ifi->fwdTypoAscender, ascent);
  // The Win descender is a positive distance, while the Mac and Typo ones are the same distance
  // below the baseline as a negative number.
  EXPECT_EQ(ifi->fwdMacDescender, ascent - pix);
  EXPECT_EQ(ifi->fwdTypoDescender, ascent - pix);
  EXPECT_EQ(ifi->fwdMacLineGap, el);
  EXPECT_EQ(ifi->fwdTypoLineGap, el);
  EXPECT_EQ(ifi->fwdAveCharWidth, avg);
  EXPECT_EQ(ifi->fwdMaxCharInc, mx);
  EXPECT_EQ(ifi->fwdCapHeight, 0);
  EXPECT_EQ(ifi->fwdXHeight, 0);
  EXPECT_EQ(ifi->fwdSubscriptXSize, avg / 4);
  EXPECT_EQ(ifi->fwdSuperscriptXSize, avg / 4);
  EXPECT_EQ(ifi->fwdSubscriptYSize, ascent / 4);
  EXPECT_EQ(ifi->fwdSuperscriptYSize, ascent / 4);
  EXPECT_EQ(ifi->fwdSubscriptXOffset, avg * 3 / 4);
  EXPECT_EQ(ifi->fwdSuperscriptXOffset, avg * 3 / 4);
  // Integer division truncates toward zero, so dividing by -4 gives the same magnitude as the
  // quarter used for the size, with the sign turned.
  EXPECT_EQ(ifi->fwdSubscriptYOffset, ascent / -4);
  EXPECT_EQ(ifi->fwdSuperscriptYOffset, ascent * 3 / 4);
  const LONG us = pix > 12 ? pix / 12 : 1;
  EXPECT_EQ(ifi->fwdUnderscoreSize, us);
  EXPECT_EQ(ifi->fwdUnderscorePosition, us / -2);
  EXPECT_EQ(ifi->fwdStrikeoutSize, us);
  // The bracket is a depth measured from the top of the cell: the internal leading and two thirds
  // of the rest of the ascent. Taking it from the ascent gives a height above the baseline, and
  // half the line's thickness is added. An ascent of 900, an il of 75 and a us of 89 give 900 + 44
  // - (550 + 75) = 319.
  EXPECT_EQ(ifi->fwdStrikeoutPosition, ascent + us / 2 - (2 * (ascent - il) / 3 + il));
  EXPECT_EQ(ifi->chFirstChar, R[32]);
  EXPECT_EQ(ifi->chLastChar, R[33]);
  // The resource stores the default and break characters relative to the first code. A stored 0x1F
  // with a first code of 0x20 gives 0x3F, the question mark.
  EXPECT_EQ(ifi->chDefaultChar, R[32] + R[34]);
  EXPECT_EQ(ifi->chBreakChar, R[32] + R[35]);
  // The wide range is the full 0 to 0xFFFF whatever codes the font covers; only the chFirstChar
  // and chLastChar fields carry the resource's range.
  EXPECT_EQ(ifi->wcFirstChar, 0);
  EXPECT_EQ(ifi->wcLastChar, 0xFFFF);
  EXPECT_EQ(ifi->wcDefaultChar, R[32] + R[34]);  // ASCII converts to itself
  EXPECT_EQ(ifi->wcBreakChar, R[32] + R[35]);
  EXPECT_EQ(ifi->ptlBaseline.x, 1);
  EXPECT_EQ(ifi->ptlBaseline.y, 0);
  EXPECT_EQ(ifi->ptlAspect.x, U16(R, 6));
  EXPECT_EQ(ifi->ptlAspect.y, vres);
  EXPECT_EQ(ifi->ptlCaret.x, 0);
  EXPECT_EQ(ifi->ptlCaret.y, 1);
  EXPECT_EQ(ifi->rclFontBox.left, 0);
  EXPECT_EQ(ifi->rclFontBox.top, ascent);
  EXPECT_EQ(ifi->rclFontBox.right, mx);
  EXPECT_EQ(ifi->rclFontBox.bottom, ascent - pix);
  EXPECT_EQ(std::memcmp(ifi->achVendId, "Unkn", 4), 0);
  EXPECT_EQ(ifi->cKerningPairs, 0u);
  EXPECT_EQ(ifi->ulPanoseCulture, 0u);
  // The bounds are strict: 200 still gives 3, 201 to 699 give 6, and 700 gives 8, the same weight
  // at which the bold selection bit is set.
  EXPECT_EQ(ifi->panose.bWeight, weight < 201 ? 3 : weight < 700 ? 6 : 8);
  EXPECT_EQ(ifi->panose.bFamilyType, 0);
  const QVFONTREC& rec = pdev->pFontRec[n - 1];
  if (variable) {
    ASSERT_NE(rec.pWidths, nullptr);
    // Compares one width for each code, the last included. The extra word at the end of the table
    // is left out of the comparison.
    for (int i = 0; i <= R[33] - R[32]; ++i) EXPECT_EQ(rec.pWidths[i], U16(R, 58 + 2 * i)) << i;
  } else {
    EXPECT_EQ(rec.pWidths, nullptr);
  }
}

TEST_F(Fonts, FieldsOfAFixedAndAProportionalFont) {
  // The fonts of a face are numbered in a row as regular, italic, bold, bold italic, so + 2 is the
  // bold one.
  ExpectFields(pdev, FaceNumber(pdev, u"Courier SWC") + 2);     // bold, fixed pitch
  ExpectFields(pdev, FaceNumber(pdev, u"Dutch801 SWM") + 1);    // italic, proportional
  ExpectFields(pdev, FaceNumber(pdev, u"Symbol Set SWA"));
}

// Builds metrics from edited copies of a resource without touching the shared image. PFMtoIFI also
// fills in font record 49, so a test reads the command and widths of its last build from index 48.
// The returned blocks belong to the fixture, which frees them.
class Metrics : public Fonts {
 protected:
  // The metrics of Courier SWC (fixed) or Dutch801 SWM (proportional).
  std::vector<BYTE> Resource(bool variable) { return Image(QVRES_FONTMETRICS, variable ? 45 : 41); }
  IFIMETRICS* Make(const std::vector<BYTE>& r, INT flags = 0) {
    // Record 49 is rebuilt from the given bytes.
    IFIMETRICS* ifi = PFMtoIFI(pdev, r.data(), static_cast<DWORD>(r.size()), flags, 49);
    made.push_back(ifi);
    return ifi;
  }
  void TearDown() override {
    // Failed builds are in the list as null pointers and are passed over. The blocks go first,
    // then the base class deletes the device.
    for (IFIMETRICS* p : made)
      if (p) GlobalFree(p);
    Fonts::TearDown();
  }
  std::vector<IFIMETRICS*> made;
};

TEST_F(Metrics, UnderscoreFollowsTheCellHeight) {
  // Up to a height of 12 the thickness is held at 1, since 11 / 12 would be 0. Above that it is
  // the height / 12: 24 gives 2 and 1075 gives 89. The position is the thickness divided by -2 and
  // truncated, so 1 gives 0 and 89 gives -44.
  const struct {
    WORD pixHeight;
    FWORD size, position;
  } cases[] = {{12, 1, 0}, {11, 1, 0}, {13, 1, 0}, {24, 2, -1}, {1075, 89, -44}};
  for (const auto& c : cases) {
    std::vector<BYTE> r = Resource(false);
    Put16(&r, 24, c.pixHeight);
    IFIMETRICS* ifi = Make(r);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(ifi->fwdUnderscoreSize, c.size) << c.pixHeight;
    EXPECT_EQ(ifi->fwdUnderscorePosition, c.position) << c.pixHeight;
    EXPECT_EQ(ifi->fwdStrikeoutSize, c.size);
  }
}

TEST_F(Metrics, DamagedResourcesMakeNoMetrics) {
  for (bool variable : {false, true}) {
    const std::vector<BYTE> good = Resource(variable);
    // The untouched resource has to work first; otherwise a null result below would not show that
    // the damage caused it.
    ASSERT_NE(Make(good), nullptr);
    const size_t E = variable ? 58 + 2 * 225 : 58;
    // The offsets form a chain: the extension at E points to the driver information, which points
    // to the command. Both are read from the good copy, since a damaged one may no longer lead
    // there.
    const size_t drv = U32(good, E + 24);
    const size_t cmd = U32(good, drv + 20);
    const struct {
      const char* what;
      // A plain function pointer works because the lambdas capture nothing; what they need to find
      // their target is passed in. One case stores the offset 0xFFFFFFF0, to which adding 20 in 32
      // bits wraps round to 4, so a bounds check on a wrapped sum would accept it.
      void (*damage)(std::vector<BYTE>*, size_t E, size_t drv, size_t cmd);
    } cases[] = {
        {"header cut", [](std::vector<BYTE>* r, size_t, size_t, size_t) { r->resize(57); }},
        {"extension cut", [](std::vector<BYTE>* r, size_t E, size_t, size_t) { r->resize(E + 20); }},
        {"no resolution", [](std::vector<BYTE>* r, size_t, size_t, size_t) { Put16(r, 4, 0); }},
        {"no extended metrics", [](std::vector<BYTE>* r, size_t E, size_t, size_t) { Put32(r, E + 4, 0); }},
        {"no driver information", [](std::vector<BYTE>* r, size_t E, size_t, size_t) { Put32(r, E + 24, 0); }},
        {"extended metrics outside",
         [](std::vector<BYTE>* r, size_t E, size_t, size_t) { Put32(r, E + 4, static_cast<DWORD>(r->size() - 4)); }},
        {"driver information outside",
         [](std::vector<BYTE>* r, size_t E, size_t, size_t) { Put32(r, E + 24, 0xFFFFFFF0u); }},
        {"command outside",
         [](std::vector<BYTE>* r, size_t, size_t drv, size_t) { Put32(r, drv + 20, static_cast<DWORD>(r->size())); }},
        {"command longer than the resource",
         [](std::vector<BYTE>* r, size_t, size_t, size_t cmd) { Put16(r, cmd + 4, 200); }},
        {"command cut", [](std::vector<BYTE>* r, size_t, size_t, size_t cmd) { r->resize(cmd + 10); }},
        {"face outside", [](std::vector<BYTE>* r, size_t, size_t, size_t) { Put32(r, 44, 0x10000); }},
        {"face unterminated",
         [](std::vector<BYTE>* r, size_t, size_t, size_t) {
           // The name is moved to the last byte of the resource, and that byte is made non-zero,
           // so a search for the end of the name would run past the data.
           Put32(r, 44, static_cast<DWORD>(r->size() - 1));
           r->back() = 'x';
         }},
    };
    for (const auto& c : cases) {
      std::vector<BYTE> r = good;
      c.damage(&r, E, drv, cmd);
      EXPECT_EQ(Make(r), nullptr) << c.what << (variable ? " (proportional)" : " (fixed)");
    }
  }
  // A proportional font whose last code precedes its first.
  std::vector<BYTE> r = Resource(true);
  // The first code is 0x20, so a last code of 0x10 would give a negative number of characters.
  r[33] = 0x10;
  EXPECT_EQ(Make(r), nullptr);
}

TEST_F(Metrics, ExtensionFollowsAFullWidthTable) {
  // First code 0 and last 0xFF: 257 widths. Counted in a byte the table
  // would seem to hold one width and the extension would be read from
  // inside it.
  const std::vector<BYTE> src = Resource(true);
  // The 32 added widths take 64 bytes, and whatever lies behind the table moves by that much. 225
  // + 32 = 257 does not fit in a byte, where it would become 1.
  const size_t oldE = 58 + 2 * 225, grow = 2 * 32;
  std::vector<BYTE> r(src.begin(), src.begin() + 58);
  r.insert(r.end(), 2 * 32, 0);  // widths of codes 0..0x1F
  r.insert(r.end(), src.begin() + 58, src.end());
  r[32] = 0;
  // The default and break characters are relative to the first code, which has just dropped by
  // 0x20; raising them by the same amount keeps the characters they name.
  r[34] = static_cast<BYTE>(r[34] + 0x20);
  r[35] = static_cast<BYTE>(r[35] + 0x20);
  // The name offsets count from the start of the resource and point behind the table, so they must
  // move with the data.
  for (size_t at : {size_t(40), size_t(44)}) Put32(&r, at, static_cast<DWORD>(U32(r, at) + grow));
  const size_t E = oldE + grow;
  for (size_t at : {E + 4, E + 24}) Put32(&r, at, static_cast<DWORD>(U32(r, at) + grow));
  // Read after the offset has been corrected, so that it leads to the moved driver information,
  // whose own command offset is corrected next.
  const size_t drv = U32(r, E + 24);
  Put32(&r, drv + 20, static_cast<DWORD>(U32(r, drv + 20) + grow));
  IFIMETRICS* ifi = Make(r);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(ifi->chFirstChar, 0);
  EXPECT_EQ(ifi->chDefaultChar, '?');
  EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), u"Dutch801 SWM");
  const QVFONTREC& rec = pdev->pFontRec[48];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.cmd), rec.cmdLength),
            "\x1D" "81;0ssF\x1D" "1spF\x1D" "2tfF\x1D" "0stF\x1D" "0weF");
  // With a first code of 0 the width of 0x41 is at index 0x41; in the source table, which starts
  // at 0x20, the same width is at index 0x21.
  EXPECT_EQ(rec.pWidths[0x41], U16(src, 58 + 2 * (0x41 - 0x20)));
}

// The authored data: the directories name the faces in the order given, and
// every shipped font is complete and keeps to the rules of its kind.
TEST(FontData, DirectoriesListTheFacesInOrder) {
  const struct {
    WORD dir;
    std::vector<std::pair<std::string, int>> faces;
    WORD firstId;
  } dirs[] = {
      {1,
       {{"Courier SWC", 4}, {"Dutch801 SWM", 4}, {"Swiss721 SWM", 4}, {"Symbol Set SWA", 1},
        {"MoreWingBats SWM", 1}, {"Dutch801 SWC", 4}, {"Zapf Humanist 601", 4}, {"Ribbon 131 SWC", 1},
        {"Clarendon Condensed SWC", 1}, {"Swiss 742 SWC", 4}, {"Swiss 742 Condensed", 4}, {"Incised 901 SWC", 3},
        {"Original Garamond", 4}, {"Audrey Two SWC", 1}, {"Flareserif 821", 1}, {"Flareserif 821 Extra Bold", 1},
        {"Letter Gothic SWC", 3}, {"ZARVO Roman", 1}, {"ZARVO Sans serif", 1}, {"ZARVO Script", 1},
        {"ZARVO Prestige", 1}},
       41},
      {513, {{"Courier", 4}, {"ZARVO Roman T", 4}, {"ZARVO Sans serif H", 4}, {"Symbolic Character Set", 1}}, 101},
      {514,
       {{"ZARVO Roman P", 4}, {"ITC Avant Garde Gothic", 4}, {"ITC Bookman", 4}, {"ZARVO Sans serif HN", 4},
        {"ZARVO Roman CS", 4}, {"ITC Zapf Chancery", 1}, {"ITC Zapf Dingbats", 1}},
       114},
  };
  // Models 1 and 2 have the same directory, so the loop below needs only one of them.
  EXPECT_EQ(Image(QVRES_FONTDIR, 1), Image(QVRES_FONTDIR, 2));
  for (const auto& d : dirs) {
    const std::vector<BYTE>& b = Image(QVRES_FONTDIR, d.dir);
    ASSERT_GE(b.size(), 2u) << d.dir;
    std::vector<std::string> expect;
    for (const auto& f : d.faces)
      for (int i = 0; i < f.second; ++i) expect.push_back(f.first);
    ASSERT_EQ(U16(b, 0), expect.size()) << d.dir;
    size_t p = 2;
    for (size_t i = 0; i < expect.size(); ++i) {
      // An entry is a word with its whole size, a word with the offset of its metrics id, and then
      // a copy of the metrics header at p + 4. The id offset and the name offsets at 40 and 44 all
      // count from that copy.
      const size_t size = U16(b, p), idAt = p + 4 + U16(b, p + 2);
      ASSERT_LE(p + size, b.size());
      const char* dev = reinterpret_cast<const char*>(&b[p + 4 + U32(b, p + 4 + 40)]);
      const char* face = reinterpret_cast<const char*>(&b[p + 4 + U32(b, p + 4 + 44)]);
      EXPECT_STREQ(dev, "VX/Sheet");
      EXPECT_EQ(face, expect[i]) << d.dir << " entry " << i;
      EXPECT_EQ(U16(b, idAt), d.firstId + i);
      // The entry repeats the header of its metrics.
      const std::vector<BYTE>& m = Image(QVRES_FONTMETRICS, U16(b, idAt));
      ASSERT_GE(m.size(), 40u);
      // The comparison stops at 40 because the name offsets begin there, and they depend on the
      // layout of the entry or of the resource.
      EXPECT_EQ(std::memcmp(&b[p + 4], m.data(), 40), 0) << face;
      p += size;
    }
    // The entry sizes must add up to the whole resource, with no bytes left over.
    EXPECT_EQ(p, b.size());
  }
  // The style order of a four-style face: regular, italic, bold, bold italic.
  const struct {
    WORD id;
    BYTE italic;
    WORD weight;
  } styles[] = {{41, 0, 400}, {42, 1, 400}, {43, 0, 700}, {44, 1, 700}, {73, 0, 400}, {74, 0, 700}, {75, 1, 400}};
  // Ids 73 to 75 are the three fonts of Incised 901 SWC, which come as regular, bold, italic,
  // unlike the order of a four-style face.
  for (const auto& s : styles) {
    const std::vector<BYTE>& m = Image(QVRES_FONTMETRICS, s.id);
    EXPECT_EQ(m[14], s.italic) << s.id;
    EXPECT_EQ(U16(m, 18), s.weight) << s.id;
  }
}

TEST(FontData, EveryShippedFontIsCompleteAndKeepsToItsKind) {
  Printer printer(1, " fd");
  QVDEVMODE351 dm = qvtest::DefaultDevmode(1, printer.h);
  Device dev(printer, 1, &dm);
  ASSERT_NE(dev.pdev, nullptr);
  std::vector<WORD> ids;
  for (WORD id = 12; id <= 29; ++id) ids.push_back(id);
  for (WORD id = 41; id <= 89; ++id) ids.push_back(id);
  for (WORD id = 101; id <= 135; ++id) ids.push_back(id);
  // The ids next to the three ranges must be empty, so a font added at either side of a range
  // fails here until the range is changed.
  EXPECT_TRUE(Image(QVRES_FONTMETRICS, 11).empty());
  EXPECT_TRUE(Image(QVRES_FONTMETRICS, 30).empty());
  EXPECT_TRUE(Image(QVRES_FONTMETRICS, 136).empty());
  const std::set<std::string> fixedFaces = {"Courier SWC", "Courier", "Letter Gothic SWC", "ZARVO Prestige"};
  const std::set<std::string> symbolFaces = {"Symbol Set SWA", "MoreWingBats SWM", "Symbolic Character Set",
                                             "ITC Zapf Dingbats"};
  std::set<WORD> tablesNamed;
  std::string lastFace;
  std::vector<BYTE> regular[2];  // widths of the face's regular font, upright and italic
  for (WORD id : ids) {
    const std::vector<BYTE>& m = Image(QVRES_FONTMETRICS, id);
    ASSERT_FALSE(m.empty()) << id;
    EXPECT_LT(m.size(), 65536u);
    // Each id is built into font record 1 in turn, so rec below describes the current id only
    // until the next pass.
    IFIMETRICS* ifi = PFMtoIFI(dev.pdev, m.data(), static_cast<DWORD>(m.size()), 0, 1);
    ASSERT_NE(ifi, nullptr) << id;
    const std::string face(reinterpret_cast<const char*>(&m[U32(m, 44)]));
    EXPECT_STREQ(reinterpret_cast<const char*>(&m[U32(m, 40)]), "VX/Sheet");
    const QVFONTREC& rec = dev.pdev->pFontRec[0];
    // Five commands, 28 to 30 bytes.
    const std::string cmd(reinterpret_cast<const char*>(rec.cmd), rec.cmdLength);
    EXPECT_GE(cmd.size(), 28u) << face;
    EXPECT_LE(cmd.size(), 30u) << face;
    EXPECT_EQ(cmd[0], '\x1D');
    size_t gs = 0;
    for (char c : cmd) gs += c == '\x1D';
    EXPECT_EQ(gs, 5u) << face;
    EXPECT_EQ(U16(m, 0), 0x0080);
    const WORD weight = U16(m, 18);
    EXPECT_TRUE(weight == 400 || weight == 700) << face;
    EXPECT_EQ(m[20], symbolFaces.count(face) ? 2 : 0) << face;
    const bool variable = m[26] & 1;
    EXPECT_EQ(!variable, fixedFaces.count(face) == 1) << face;
    EXPECT_EQ(m[32], 0x20);
    EXPECT_EQ(m[33], 0xFF);
    const size_t E = 58 + (variable ? 2 * 225 : 0);
    EXPECT_EQ(U16(m, E), 32);
    // The em of 1000 units: master units less internal leading.
    EXPECT_EQ(ifi->fwdUnitsPerEm, 1000) << face;
    EXPECT_EQ(U16(m, 24), U16(m, 10) + 1000);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    EXPECT_GT(ifi->fwdWinDescender, 0);
    // For a fixed-pitch font both ends are the same, and the vector stays empty.
    std::vector<BYTE> widths(m.begin() + 58, m.begin() + (variable ? E : 58));
    if (variable) {
      WORD maxW = 0;
      for (size_t i = 0; i < 225; ++i) {
        EXPECT_GT(U16(m, 58 + 2 * i), 0) << face << " " << i;
        if (U16(m, 58 + 2 * i) > maxW) maxW = U16(m, 58 + 2 * i);
      }
      // The maximum is taken over all 225 words, the extra one at the end included.
      EXPECT_EQ(U16(m, 30), maxW) << face;
    } else {
      EXPECT_EQ(U16(m, 22), U16(m, 28));  // the fixed pitch
    }
    // Bold is never narrower than the face's regular of the same slant.
    if (face != lastFace) regular[0].clear(), regular[1].clear();
    std::vector<BYTE>& same = regular[m[14] ? 1 : 0];
    // The comparison relies on the ids giving a face's weight 400 before its weight 700 in the
    // same slant. Where there is no such font, same is empty and the bold is not compared.
    if (weight == 400) same = widths;
    if (variable && weight == 700 && !same.empty()) {
      for (size_t i = 0; i < 225; ++i) {
        EXPECT_GE(U16(widths, 2 * i), U16(same, 2 * i)) << face << " " << i;
      }
    }
    lastFace = face;
    // An id of 0 means that the font names no code table, so it is kept out of the set.
    if (rec.codeTableId) tablesNamed.insert(rec.codeTableId);
    GlobalFree(ifi);
  }
  // The older ids repeat the first text faces of the model's directory in
  // order, passing over its symbol (53) and dingbat (54) faces, so that 24,
  // the NT 4.0 watermark's default, is a face with letters.
  for (WORD id = 12; id <= 29; ++id)
    EXPECT_EQ(Image(QVRES_FONTMETRICS, id), Image(QVRES_FONTMETRICS, id < 24 ? id + 29 : id + 31)) << id;
  // Code tables: the named ones exist, 20 exists and is named by none, and
  // the three kinds are used.
  EXPECT_EQ(tablesNamed, (std::set<WORD>{1, 2, 3, 10}));
  std::set<WORD> kinds;
  for (WORD id : {1, 2, 3, 10, 20}) {
    const std::vector<BYTE>& t = Image(QVRES_GLYPHSET, id);
    ASSERT_GE(t.size(), 4u) << id;
    const WORD kind = U16(t, 0);
    // A code table starts with a word for its kind and two bytes for its first and last code,
    // which is the 4 in each size below.
    const int F = t[2], L = t[3], n = L - F + 1;
    ASSERT_LE(F, L);
    // Kind 1 holds one byte for each code and kind 2 holds two, so their sizes follow from the
    // code range alone.
    if (kind == 1) {
      EXPECT_EQ(t.size(), 4u + n);
    }
    if (kind == 2) {
      EXPECT_EQ(t.size(), 4u + 2 * n);
    }
    if (kind == 0) {
      // Kind 0 holds n + 1 word offsets, one for each code and a closing one. They may repeat but
      // not fall, and the closing one equals the size of the resource, so they count from its
      // start.
      ASSERT_GE(t.size(), 4u + 2 * (n + 1));
      for (int i = 0; i < n; ++i) EXPECT_LE(U16(t, 4 + 2 * i), U16(t, 6 + 2 * i));
      EXPECT_EQ(U16(t, 4 + 2 * n), t.size());
    }
    kinds.insert(kind);
  }
  EXPECT_EQ(kinds, (std::set<WORD>{0, 1, 2}));
}

}  // namespace
