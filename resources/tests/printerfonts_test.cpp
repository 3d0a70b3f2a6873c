// The engine's table of printer faces and their free twins against the
// drivers' device-font data: every face the drivers offer is in it, under
// the typeface number its selection command sends, so the engine and
// krtdecode draw each printer font in the same free font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/gdi/printerfonts.h"
#include "platform/gdi/ttfont.h"
#include "resources/nt351/fontdata.h"

namespace {

std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  return w;
}

TEST(PrinterFonts, EveryDeviceFontHasItsFreeTwinUnderItsTypefaceNumber) {
  for (const KrtDevFont& f : kKrtDevFonts) {
    SCOPED_TRACE(f.face);
    const krtprinterfonts::PrinterFace* p = krtprinterfonts::ByFace(Wide(f.face));
    ASSERT_NE(p, nullptr);
    // The selection command starts with GS, the typeface number and ";0ssF".
    ASSERT_EQ(f.command[0], '\x1D');
    char* end = nullptr;
    const long typeface = std::strtol(f.command + 1, &end, 10);
    ASSERT_EQ(std::string(end, 5), ";0ssF");
    EXPECT_EQ(p->typeface, typeface);
    EXPECT_EQ(krtprinterfonts::ByTypeface(typeface), p);
    // Symbol faces come with their own code tables, and only they.
    EXPECT_EQ(p->twin->symbolic, f.charSet == 2);
    // The style is one the face comes in, and the one a request for it
    // gets.
    const int style = (f.italic ? 1 : 0) + (f.weight >= 700 ? 2 : 0);
    EXPECT_TRUE(p->styles & (1 << style));
    EXPECT_EQ(krtprinterfonts::NearestStyle(*p, f.weight >= 700, f.italic != 0), style);
    // A fixed-pitch face has its pitch.
    EXPECT_EQ(p->pitch, f.widths < 0 ? f.avgWidth : 0);
  }
  // And the table names no face or style the drivers do not offer.
  for (const krtprinterfonts::PrinterFace& p : krtprinterfonts::kPrinterFaces) {
    unsigned offered = 0;
    for (const KrtDevFont& f : kKrtDevFonts)
      if (Wide(f.face) == p.face) offered |= 1u << ((f.italic ? 1 : 0) + (f.weight >= 700 ? 2 : 0));
    EXPECT_EQ(offered, p.styles) << p.typeface;
  }
  EXPECT_EQ(krtprinterfonts::ByFace(u"Courier SWC "), nullptr);
  EXPECT_EQ(krtprinterfonts::ByTypeface(79), nullptr);
}

// The engine sets a printer face's text as the printer does: at an em of
// 1000 pixels each character of its printable ASCII advances by its width
// in the drivers' device-font data (a fixed-pitch face by its pitch, which
// the string gives as its increment) and the baseline lies the font's
// ascent below the cell's top.
TEST(PrinterFonts, TheEngineSetsEachDeviceFontInItsWidthsAndAscent) {
  if (access("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", R_OK) != 0)
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  std::u16string ascii;
  for (char16_t c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
  for (const KrtDevFont& f : kKrtDevFonts) {
    if (f.charSet == 2) continue;  // symbol faces: their codes are their own
    SCOPED_TRACE(std::string(f.face) + (f.weight >= 700 ? " bold" : "") + (f.italic ? " italic" : ""));
    KrtDrawOp op;
    op.kind = KRT_DRAW_TEXT;
    op.text = ascii;
    op.lf.lfHeight = -1000;
    op.lf.lfWeight = f.weight;
    op.lf.lfItalic = f.italic;
    const std::u16string face = Wide(f.face);
    face.copy(reinterpret_cast<char16_t*>(op.lf.lfFaceName), LF_FACESIZE - 1);
    op.rect = RECTL{0, 0, 60000, 2000};
    FONTOBJ* pfo = nullptr;
    STROBJ* so = KrtEngTextStrObj(op, POINTL{0, 0}, &pfo);
    ASSERT_NE(so, nullptr);
    ASSERT_EQ(so->cGlyphs, ascii.size());
    ASSERT_NE(so->pgp, nullptr);
    EXPECT_EQ(so->ulCharInc, f.widths < 0 ? f.avgWidth : 0u);
    long x = 0;
    for (size_t i = 0; i < ascii.size(); ++i) {
      EXPECT_EQ(so->pgp[i].ptl.x, x) << "before " << static_cast<char>(ascii[i]);
      EXPECT_EQ(so->pgp[i].ptl.y, f.ascent);
      x += f.widths < 0 ? f.avgWidth : kKrtDevFontWidths[f.widths][ascii[i] - kKrtDevFontFirst];
    }
    KrtEngFreeStrObj(so);
  }
}

}  // namespace
