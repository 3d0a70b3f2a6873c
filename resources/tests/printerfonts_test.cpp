// The engine's table of printer faces and their free twins against the
// drivers' device-font data: every face the drivers offer is in it, under
// the typeface number its selection command sends, so the engine and
// krtdecode draw each printer font in the same free font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/printerfonts.h"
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
  }
  // And the table names no face the drivers do not offer.
  for (const krtprinterfonts::PrinterFace& p : krtprinterfonts::kPrinterFaces) {
    bool offered = false;
    for (const KrtDevFont& f : kKrtDevFonts) offered = offered || Wide(f.face) == p.face;
    EXPECT_TRUE(offered) << p.typeface;
  }
  EXPECT_EQ(krtprinterfonts::ByFace(u"Courier SWC "), nullptr);
  EXPECT_EQ(krtprinterfonts::ByTypeface(79), nullptr);
}

}  // namespace
