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

}  // namespace
