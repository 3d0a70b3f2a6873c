// The engine's TrueType files: the machine's, and those installed in the
// state root's fonts/ folder, found again when the root changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/paths.h"
#include "platform/gdi/ttfont.h"

namespace {

bool Listed(const std::string& path) {
  for (const KrtTrueTypeFile& f : KrtEngTrueTypeFiles())
    if (f.path == path) return true;
  return false;
}

TEST(TrueTypeFiles, TheStateRootsFontsFolderIsListed) {
  const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!Listed(system)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const char* old = std::getenv("KRT_ROOT");
  const std::string saved = old ? old : "";
  const std::string root = (old ? saved : std::string("/tmp")) + "/ttfont-root";
  mkdir(root.c_str(), 0777);
  mkdir((root + "/fonts").c_str(), 0777);
  mkdir((root + "/fonts/mine").c_str(), 0777);
  const std::string mine = root + "/fonts/mine/Copy.TTF";
  {
    std::ifstream in(system, std::ios::binary);
    std::ofstream out(mine, std::ios::binary);
    out << in.rdbuf();
  }
  std::ofstream(root + "/fonts/not-a-font.ttf") << "text";
  setenv("KRT_ROOT", root.c_str(), 1);
  EXPECT_TRUE(Listed(mine));
  EXPECT_FALSE(Listed(root + "/fonts/not-a-font.ttf"));
  EXPECT_TRUE(Listed(system));
  for (const KrtTrueTypeFile& f : KrtEngTrueTypeFiles())
    if (f.path == mine) {
      EXPECT_EQ(f.family, u"DejaVu Sans");
      EXPECT_FALSE(f.bold);
    }
  if (old)
    setenv("KRT_ROOT", saved.c_str(), 1);
  else
    unsetenv("KRT_ROOT");
  EXPECT_FALSE(Listed(mine));  // another root, another folder
}

std::u16string FamilyOf(FONTOBJ* pfo) {
  const IFIMETRICS* ifi = pfo ? FONTOBJ_pifi(pfo) : nullptr;
  if (ifi == nullptr) return {};
  const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
  return std::u16string(reinterpret_cast<const char16_t*>(name));
}

// The families documents usually name are there even where the machine has
// only the free fonts with their widths: realised from those files, under
// the family asked for, and apart from the free family's own realisation.
TEST(TrueTypeFiles, UsualFamiliesAreOfferedByTheFreeFontsOfTheirWidths) {
  struct Case {
    const char16_t* usual;
    const char* file;
  } cases[] = {
      {u"Arial", "LiberationSans-Regular.ttf"},
      {u"Times New Roman", "LiberationSerif-Regular.ttf"},
      {u"Courier New", "LiberationMono-Regular.ttf"},
  };
  for (const Case& c : cases) {
    const std::string free = std::string("/usr/share/fonts/truetype/liberation2/") + c.file;
    if (!Listed(free)) GTEST_SKIP() << "fonts-liberation2 is not installed";
    bool offered = false, own = false;
    for (const KrtTrueTypeFile& f : KrtEngTrueTypeFiles()) {
      offered = offered || (f.family == c.usual && f.path == free);
      own = own || (f.family == c.usual && f.path != free);
    }
    if (own) continue;  // the machine has the family itself
    EXPECT_TRUE(offered);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    const std::u16string face = c.usual;
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    FONTOBJ* usual = KrtEngRealizeTrueTypeFont(&lf);
    EXPECT_EQ(FamilyOf(usual), face);
    LOGFONTW fl = lf;
    std::u16string ownName;
    for (const KrtTrueTypeFile& f : KrtEngTrueTypeFiles())
      if (f.path == free && f.family != face) ownName = f.family;
    ASSERT_FALSE(ownName.empty());
    for (size_t i = 0; i < LF_FACESIZE; ++i) fl.lfFaceName[i] = i < ownName.size() ? ownName[i] : 0;
    FONTOBJ* ownFont = KrtEngRealizeTrueTypeFont(&fl);
    EXPECT_NE(ownFont, usual);
    EXPECT_EQ(FamilyOf(ownFont), ownName);
  }
}

// A printer face the machine has no file of is realised on the free font
// made with its widths, in the file of the style asked for: the file the
// printer's text is shown in.
TEST(TrueTypeFiles, PrinterFacesAreRealisedOnTheFreeFontsOfTheirWidths) {
  struct Case {
    const char16_t* face;
    bool bold, italic;
    const char16_t* family;
    const char16_t* style;
  } cases[] = {
      {u"Courier SWC", false, false, u"Nimbus Mono PS", u"Regular"},
      {u"Swiss721 SWM", true, true, u"Nimbus Sans", u"Bold Italic"},
      {u"Dutch801 SWM", false, true, u"Nimbus Roman", u"Italic"},
      {u"ITC Bookman", true, false, u"URW Bookman", u"Demi"},
  };
  if (!Listed("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"))
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = c.italic;
    for (size_t i = 0; c.face[i]; ++i) lf.lfFaceName[i] = c.face[i];
    FONTOBJ* pfo = KrtEngRealizeTrueTypeFont(&lf);
    ASSERT_NE(pfo, nullptr);
    EXPECT_EQ(FamilyOf(pfo), c.family);
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszStyleName)),
              c.style);
  }
}

}  // namespace
